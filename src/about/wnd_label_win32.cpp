#include "about/wnd_label_win32.h"

#include <shellapi.h>

#include "about/library_instance_win32.h"

namespace {
constexpr UINT LabelColourRequest = WM_USER + 1; // sent by DialogProc
constexpr int ShowNormally = SW_SHOW;

TWndLabel* BoundLabel(HWND window) {
    return reinterpret_cast<TWndLabel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}
} // namespace

TWndLabel::TWndLabel(HWND control) : FWindow(control) {
    HDC context = GetDC(FWindow);
    FTextColor = GetTextColor(context);
    FBkColor = GetBkColor(context);
    FBkMode = GetBkMode(context);
    ReleaseDC(FWindow, context);
    if (!IsWindow(FWindow)) return;
    // The object first, so that the new procedure finds it from its first message.
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FPreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelWndProc)));
    GetFont(FFont);
}

TWndLabel::~TWndLabel() {
    if (FPreviousProc != nullptr) {
        SetWindowLongPtrA(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPreviousProc));
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
    }
    if (FCursor != nullptr) DestroyCursor(FCursor);
    if (FOwnFont != nullptr) DeleteObject(FOwnFont);
}

void TWndLabel::SetText(const ByteString& text) {
    if (IsWindow(FWindow))
        SendMessageA(FWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Not shared, so that the label may destroy it.
bool TWndLabel::SetCursorResource(int id) {
    if (FCursor != nullptr) DestroyCursor(FCursor);
    FCursor = static_cast<HCURSOR>(
        LoadImageA(LibraryInstance(), MAKEINTRESOURCEA(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    return FCursor != nullptr;
}

bool TWndLabel::GetFont(LOGFONTA& font) {
    auto handle = reinterpret_cast<HFONT>(SendMessageA(FWindow, WM_GETFONT, 0, 0));
    return handle != nullptr && GetObjectA(handle, sizeof font, &font) == sizeof font;
}

void TWndLabel::SetFont(LOGFONTA font) {
    HFONT made = CreateFontIndirectA(&font);
    if (made == nullptr) return;
    SendMessageA(FWindow, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    if (FOwnFont != nullptr) DeleteObject(FOwnFont);
    FOwnFont = made;
}

void TWndLabel::LabelMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_LBUTTONDOWN) MouseDown();
    if (message == WM_LBUTTONUP) Click();
}

void TWndLabel::MouseDown() {}

void TWndLabel::Click() {}

void TURLLabel::Click() {
    ShellExecuteA(nullptr, "open", FURL.c_str(), nullptr, nullptr, ShowNormally);
}

LRESULT CALLBACK LabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWndLabel* label = BoundLabel(window);
    if (label == nullptr || label->FPreviousProc == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SETCURSOR:
        if (label->FCursor == nullptr) break;
        SetCursor(label->FCursor);
        return 1;
    case WM_NCHITTEST:
        return HTCLIENT; // static controls let the mouse through otherwise
    case LabelColourRequest: {
        auto context = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(context, label->FTextColor);
        ::SetBkColor(context, label->FBkColor);
        ::SetBkMode(context, label->FBkMode);
        *reinterpret_cast<HBRUSH*>(lParam) = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        break;
    }
    default:
        label->LabelMessage(message, wParam, lParam);
        break;
    }
    return CallWindowProcA(label->FPreviousProc, window, message, wParam, lParam);
}
