#include "about/dialog_box_win32.h"

#include "about/library_instance_win32.h"

namespace {
// The label's answer to a colour request of the dialog (see LabelWndProc).
constexpr UINT LabelColourRequest = WM_USER + 1;

TDialogBox* BoundBox(HWND window) {
    return reinterpret_cast<TDialogBox*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// A static control that a label has taken over paints with the label's colours on the
// brush it hands back; any other control leaves the brush null.
INT_PTR StaticColours(WPARAM displayContext, LPARAM control) {
    HBRUSH brush = nullptr;
    SendMessageA(reinterpret_cast<HWND>(control), LabelColourRequest, displayContext,
                 reinterpret_cast<LPARAM>(&brush));
    return reinterpret_cast<INT_PTR>(brush);
}
} // namespace

TDialogBox::TDialogBox(const ByteString& templateName, HWND parent)
    : FTemplateName(templateName), FParent(parent) {}

TDialogBox::~TDialogBox() {
    CloseDialog();
}

INT_PTR TDialogBox::ShowModal() {
    FModal = true;
    return DialogBoxParamA(LibraryInstance(), FTemplateName.c_str(), FParent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void TDialogBox::CloseDialog() {
    if (FWindow != nullptr) SendMessageA(FWindow, WM_CLOSE, 0, 0);
}

INT_PTR TDialogBox::DialogMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void TDialogBox::InitDialog(WPARAM, LPARAM) {}

void TDialogBox::DestroyDialog(WPARAM, LPARAM) {}

void TDialogBox::Command(WPARAM, LPARAM) {}

void TDialogBox::CanClose(bool& allowed) {
    allowed = true;
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* box = reinterpret_cast<TDialogBox*>(lParam);
        if (box == nullptr) return 1;
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        box->FWindow = window;
        if (box->FTopmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        box->InitDialog(wParam, lParam);
        return box->DialogMessage(message, wParam, lParam);
    }
    if (message == WM_CTLCOLORSTATIC) return StaticColours(wParam, lParam);
    TDialogBox* box = BoundBox(window);
    if (box == nullptr) return 0;
    switch (message) {
    case WM_COMMAND:
        box->Command(wParam, lParam);
        return 0;
    case WM_CLOSE: {
        bool allowed = true;
        box->CanClose(allowed);
        if (allowed && (box->FModal ? EndDialog(window, 1) : DestroyWindow(window)))
            box->FWindow = nullptr;
        return 1;
    }
    case WM_DESTROY:
        box->DestroyDialog(wParam, lParam);
        return box->DialogMessage(message, wParam, lParam);
    default:
        return box->DialogMessage(message, wParam, lParam);
    }
}
