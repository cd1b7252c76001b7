// The about dialog of QUENDA.dll as a host shows it: QUENDA_AboutBox on a thread of its
// own, the dialog found by its caption and read through the window functions, then closed
// the ways a user closes it. Run on a display of its own (xvfb_wine_run.py).
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "about/about_texts.h"

namespace {
using TAboutBoxEntry = void(WINAPI*)();
using Clock = std::chrono::steady_clock;

std::string Text(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK CountAboutBox(HWND window, LPARAM count) {
    if (ClassOf(window) == "#32770" && Text(window) == AboutTexts::Caption)
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int AboutBoxesShown() {
    int count = 0;
    EnumWindows(CountAboutBox, reinterpret_cast<LPARAM>(&count));
    return count;
}

// A control's rectangle in its dialog's client coordinates.
RECT PlaceInDialog(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class AboutDialog : public ::testing::Test {
protected:
    void SetUp() override {
        FLibrary = LoadLibraryA("QUENDA.dll");
        ASSERT_NE(FLibrary, nullptr) << GetLastError();
        FAboutBox = reinterpret_cast<TAboutBoxEntry>(
            reinterpret_cast<void*>(GetProcAddress(FLibrary, "QUENDA_AboutBox")));
        ASSERT_NE(FAboutBox, nullptr);
    }

    void TearDown() override {
        if (FShower.joinable()) {
            if (!WaitClosed()) PostMessageA(FDialog, WM_CLOSE, 0, 0);
            FShower.join();
        }
        if (FLibrary != nullptr) FreeLibrary(FLibrary);
    }

    // Shows the box on its own thread; returns its window once it is visible.
    HWND Open() {
        FReturned = false;
        FShower = std::thread([this] {
            FAboutBox();
            FReturned = true;
        });
        for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end; Sleep(20)) {
            FDialog = FindWindowA("#32770", AboutTexts::Caption);
            if (FDialog != nullptr && IsWindowVisible(FDialog)) return FDialog;
        }
        return nullptr;
    }

    // Whether QUENDA_AboutBox has returned within five seconds.
    bool WaitClosed() {
        for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end; Sleep(10))
            if (FReturned) return true;
        return false;
    }

    void CloseAndJoin(const char* how) {
        EXPECT_TRUE(WaitClosed()) << how << " did not end the dialog";
        if (!FReturned) PostMessageA(FDialog, WM_CLOSE, 0, 0);
        FShower.join();
        EXPECT_FALSE(IsWindow(FDialog)) << how;
    }

    HMODULE FLibrary = nullptr;
    TAboutBoxEntry FAboutBox = nullptr;
    std::thread FShower;
    std::atomic<bool> FReturned{false};
    HWND FDialog = nullptr;
};
} // namespace

TEST_F(AboutDialog, ShowsTheTemplateControlsWithTheLibrarysTexts) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr) << "no dialog captioned About...";
    struct Control {
        int id;
        const char* className;
        std::string text;
        RECT units; // left, top, right, bottom in dialog units
        LONG style; // the style bits that tell the control's kind
    } controls[] = {
        {1, "Button", "&OK", {75, 112, 75 + 48, 112 + 15}, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {104, "Static", AboutTexts::Title, {36, 11, 36 + 128, 11 + 8}, SS_LEFT | WS_GROUP},
        {105, "Static", AboutTexts::Version, {36, 21, 36 + 128, 21 + 8}, SS_LEFT | WS_GROUP},
        {106, "Static", AboutTexts::Author, {36, 35, 36 + 128, 35 + 8}, SS_LEFT | WS_GROUP},
        {107, "Static", AboutTexts::Notice, {36, 45, 36 + 128, 45 + 8}, SS_LEFT | WS_GROUP},
        {102, "Static", "", {7, 7, 7 + 21, 7 + 20}, SS_ICON},
        {110, "Static", AboutTexts::MailText, {36, 85, 36 + 128, 85 + 8}, SS_LEFT | WS_GROUP},
        {111, "Static", AboutTexts::WebText, {36, 94, 36 + 128, 94 + 8}, SS_LEFT | WS_GROUP},
    };
    for (const Control& c : controls) {
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(ClassOf(control), c.className) << c.id;
        if (c.id != 102) {
            EXPECT_EQ(Text(control), c.text) << c.id;
        }
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & c.style, c.style) << c.id;
        RECT expected = c.units;
        MapDialogRect(dialog, &expected);
        RECT actual = PlaceInDialog(dialog, control);
        EXPECT_EQ(actual.left, expected.left) << c.id;
        EXPECT_EQ(actual.top, expected.top) << c.id;
        if (c.id == 102) continue; // an icon control takes the size of its icon
        EXPECT_EQ(actual.right - actual.left, expected.right - expected.left) << c.id;
        EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top) << c.id;
    }
    EXPECT_EQ(std::string(AboutTexts::Version), "Version 1.1.0");
    EXPECT_NE(SendDlgItemMessageA(dialog, 102, STM_GETICON, 0, 0), 0) << "icon resource 102";
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    CloseAndJoin("OK");
}

TEST_F(AboutDialog, OpensCentredTopmostAndOnlyOnce) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 1) / 2 - (w + 1) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 1) / 2 - (h + 1) / 2);

    auto start = Clock::now();
    FAboutBox(); // a second box from another thread returns at once
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(AboutBoxesShown(), 1);
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    CloseAndJoin("the close box");
}

TEST_F(AboutDialog, LinksAreUnderlinedBlueWithTheHandCursor) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    for (int id : {104, 105, 106, 107, 110, 111}) {
        const bool link = id >= 110;
        HWND control = GetDlgItem(dialog, id);
        LOGFONTA font{};
        auto handle = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr) << id;
        ASSERT_EQ(GetObjectA(handle, sizeof font, &font), static_cast<int>(sizeof font));
        EXPECT_EQ(font.lfUnderline != 0, link) << id;
        if (link) {
            LRESULT handled = SendMessageA(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            EXPECT_NE(handled, 0) << id << " shows a cursor of its own";
        }
        // Taken over: the mouse reaches it, where a plain static control lets it through.
        EXPECT_EQ(SendMessageA(control, WM_NCHITTEST, 0, 0), HTCLIENT) << id;
    }
    auto hand = static_cast<HCURSOR>(
        LoadImageA(FLibrary, MAKEINTRESOURCEA(103), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    ASSERT_NE(hand, nullptr) << "cursor resource 103";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(hand, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.hbmColor, nullptr) << "monochrome";
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64) << "AND and XOR masks of 32 rows each";
    DeleteObject(info.hbmMask);
    DestroyCursor(hand);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    CloseAndJoin("Cancel");
}

// The keys reach the dialog as a user's would: through its message loop.
TEST_F(AboutDialog, EscapeOrEnterClosesItAndItOpensAgain) {
    for (WPARAM key : {VK_ESCAPE, VK_RETURN, VK_ESCAPE}) {
        HWND dialog = Open();
        ASSERT_NE(dialog, nullptr) << key;
        HWND focus = GetDlgItem(dialog, IDOK);
        PostMessageA(focus, WM_KEYDOWN, key, 1);
        PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
        CloseAndJoin(key == VK_ESCAPE ? "Escape" : "Enter");
    }
}

// When QUENDA_ABOUT_SHOT_DIR names a folder, the runner takes a picture of the screen
// while the box is open: this test says when, and waits until it has been taken.
TEST_F(AboutDialog, StaysOpenForTheScreenshot) {
    char folder[MAX_PATH] = {};
    if (GetEnvironmentVariableA("QUENDA_ABOUT_SHOT_DIR", folder, sizeof folder) == 0)
        GTEST_SKIP() << "no screenshot asked for";
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Sleep(500); // painted
    const std::string ready = std::string(folder) + "\\ready",
                      taken = std::string(folder) + "\\taken";
    HANDLE marker =
        CreateFileA(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    CloseHandle(marker);
    bool shot = false;
    for (auto end = Clock::now() + std::chrono::seconds(15); !shot && Clock::now() < end; Sleep(50))
        shot = GetFileAttributesA(taken.c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_TRUE(shot);
    PostMessageA(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 1);
    CloseAndJoin("Escape");
}
