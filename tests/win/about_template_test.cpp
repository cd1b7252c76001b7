// The about dialog's template as QUENDA.dll carries it, decoded from its resources (the
// DLGTEMPLATE or DLGTEMPLATEEX layout) and compared with the dialog of about/quenda.rc as
// written: every control's id, class, text, style and place, and the box itself. Read
// from the DLL loaded as a data file, so it needs no display.
#include <gtest/gtest.h>

#include "base/windows_api.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "about/about_resources_win32.h"

namespace {

struct TDialogItem {
    uint32_t Id;
    std::string Class; // in capitals
    std::string Text;  // a resource named by ordinal as "#n"
    uint32_t Style;
    int X, Y, Cx, Cy;
};

struct TDialog {
    uint32_t Style;
    int X, Y, Cx, Cy;
    std::string Caption;
    int PointSize;
    std::string Font;
    std::vector<TDialogItem> Items;
};

// Walks the template's fields in order; every read is checked against its end.
class TTemplateReader {
public:
    TTemplateReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Ok() const { return FOk; }
    uint16_t Word() { return static_cast<uint16_t>(Bytes(2)); }
    uint32_t Dword() { return static_cast<uint32_t>(Bytes(4)); }
    int Short() { return static_cast<int16_t>(Word()); }
    void AlignDword() { FAt = (FAt + 3) & ~size_t{3}; }
    void Skip(size_t n) { FAt += n; }
    // A zero-terminated UTF-16 string of ASCII text.
    std::string Text() {
        std::string text;
        for (uint16_t c = Word(); FOk && c != 0; c = Word())
            text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    // An empty field, an ordinal (0xFFFF then its number) or a string.
    std::string TextOrOrdinal() {
        if (!Peek(0xFFFF)) return Text();
        Word();
        return "#" + std::to_string(Word());
    }
    // A class field, in capitals (class names are compared without case); the predefined
    // classes may also be ordinals 0x80..0x85.
    std::string ClassName() {
        static const char* const Predefined[] = {"BUTTON",  "EDIT",      "STATIC",
                                                 "LISTBOX", "SCROLLBAR", "COMBOBOX"};
        std::string name = TextOrOrdinal();
        for (int i = 0; i < 6; ++i)
            if (name == "#" + std::to_string(0x80 + i)) return Predefined[i];
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }

private:
    bool Peek(uint16_t value) const {
        return FAt + 2 <= FSize && FData[FAt] == (value & 0xFF) && FData[FAt + 1] == value >> 8;
    }
    uint32_t Bytes(size_t n) {
        if (!FOk || FAt + n > FSize) {
            FOk = false;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value |= static_cast<uint32_t>(FData[FAt + i]) << (8 * i);
        FAt += n;
        return value;
    }

    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
    bool FOk = true;
};

// The style and the extended style, whose order the two layouts swap; the style.
uint32_t ReadStyle(TTemplateReader& r, bool extended) {
    const uint32_t first = r.Dword();
    const uint32_t second = r.Dword();
    return extended ? second : first;
}

// One control; extended says the DLGITEMTEMPLATEEX layout.
TDialogItem ReadItem(TTemplateReader& r, bool extended) {
    r.AlignDword();
    TDialogItem item{};
    if (extended) r.Dword(); // help id
    item.Style = ReadStyle(r, extended);
    item.X = r.Short();
    item.Y = r.Short();
    item.Cx = r.Short();
    item.Cy = r.Short();
    item.Id = extended ? r.Dword() : r.Word();
    item.Class = r.ClassName();
    item.Text = r.TextOrOrdinal();
    r.Skip(r.Word()); // creation data
    return item;
}

// The whole template, or an empty dialog when it does not parse.
TDialog ReadDialog(const uint8_t* data, size_t size) {
    TTemplateReader r(data, size);
    TDialog dialog{};
    const bool extended = size >= 4 && data[0] == 1 && data[2] == 0xFF && data[3] == 0xFF;
    if (extended) r.Skip(8); // version, signature, help id
    dialog.Style = ReadStyle(r, extended);
    const uint16_t count = r.Word();
    dialog.X = r.Short();
    dialog.Y = r.Short();
    dialog.Cx = r.Short();
    dialog.Cy = r.Short();
    r.TextOrOrdinal(); // menu
    r.TextOrOrdinal(); // class
    dialog.Caption = r.Text();
    if ((dialog.Style & DS_SETFONT) != 0) {
        dialog.PointSize = r.Word();
        if (extended) r.Skip(4); // weight, italic, character set
        dialog.Font = r.Text();
    }
    for (uint16_t i = 0; i < count && r.Ok(); ++i)
        dialog.Items.push_back(ReadItem(r, extended));
    return r.Ok() ? dialog : TDialog{};
}

} // namespace

TEST(AboutTemplate, EveryControlIsAsTheResourceScriptWritesIt) {
    HMODULE dll = LoadLibraryExW(L"QUENDA.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll, nullptr) << GetLastError();
    HRSRC found = FindResourceW(dll, L"ABOUTDLG", MAKEINTRESOURCEW(5)); // RT_DIALOG
    ASSERT_NE(found, nullptr) << "no dialog ABOUTDLG";
    HGLOBAL loaded = LoadResource(dll, found);
    ASSERT_NE(loaded, nullptr);
    const TDialog dialog =
        ReadDialog(static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(dll, found));

    EXPECT_EQ(dialog.Style, static_cast<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                                  DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(dialog.X, 6);
    EXPECT_EQ(dialog.Y, 21);
    EXPECT_EQ(dialog.Cx, 198);
    EXPECT_EQ(dialog.Cy, 134);
    EXPECT_EQ(dialog.Caption, "About...");
    EXPECT_EQ(dialog.PointSize, 8);
    EXPECT_EQ(dialog.Font, "MS Shell Dlg");

    // A CONTROL statement's window is a visible child besides the styles it names.
    constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
    constexpr uint32_t Label = Child | SS_LEFT | WS_GROUP;
    const TDialogItem written[] = {
        {IDOK, "BUTTON", "&OK", Child | BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 112, 48, 15},
        {QUENDA_ID_TITLE, "STATIC", "", Label, 36, 11, 128, 8},
        {QUENDA_ID_VERSION, "STATIC", "", Label, 36, 21, 128, 8},
        {QUENDA_ID_AUTHOR, "STATIC", "", Label, 36, 35, 128, 8},
        {QUENDA_ID_NOTICE, "STATIC", "", Label, 36, 45, 128, 8},
        {QUENDA_ID_ICON, "STATIC", "#102", Child | SS_ICON, 7, 7, 21, 20},
        {QUENDA_ID_MAIL, "STATIC", "", Label, 36, 85, 128, 8},
        {QUENDA_ID_WEB, "STATIC", "", Label, 36, 94, 128, 8},
    };
    ASSERT_EQ(dialog.Items.size(), std::size(written));
    for (size_t i = 0; i < std::size(written); ++i) {
        const TDialogItem& want = written[i];
        const TDialogItem& got = dialog.Items[i];
        SCOPED_TRACE("control " + std::to_string(want.Id));
        EXPECT_EQ(got.Id, want.Id);
        EXPECT_EQ(got.Class, want.Class);
        EXPECT_EQ(got.Text, want.Text);
        EXPECT_EQ(got.Style, want.Style) << std::hex << got.Style << " " << want.Style;
        EXPECT_EQ((std::vector<int>{got.X, got.Y, got.Cx, got.Cy}),
                  (std::vector<int>{want.X, want.Y, want.Cx, want.Cy}));
    }
    FreeLibrary(dll);
}
