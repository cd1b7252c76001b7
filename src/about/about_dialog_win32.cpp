#include "about/about_dialog_win32.h"

#include "about/about_resources_win32.h"
#include "about/about_texts.h"

namespace {
constexpr int Transparent = TRANSPARENT;
constexpr COLORREF PureBlue = RGB(0, 0, 255);

// One axis of CenterWindow: the window's start within [low, high].
int CentredStart(int low, int high, int size) {
    int start = (low + high) / 2 - (size + 1) / 2;
    if (start < low) return low;
    if (start + size + 1 > high) return high - (size + 1);
    return start;
}
} // namespace

void CenterWindow(HWND window) {
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    RECT rect{};
    GetWindowRect(window, &rect);
    const int x = CentredStart(0, cx - 1, rect.right - rect.left);
    const int y = CentredStart(0, cy - 1, rect.bottom - rect.top);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TAboutBox::TAboutBox(const ByteString& templateName, HWND parent)
    : TDialogBox(templateName, parent) {}

// The labels go with the dialog's window; any still held here are released with the box.
TAboutBox::~TAboutBox() = default;

std::unique_ptr<TWndLabel> TAboutBox::NewLabel(int id, const char* text) {
    auto label = std::make_unique<TWndLabel>(GetDlgItem(FWindow, id));
    label->SetBkMode(Transparent);
    label->SetText(text);
    return label;
}

std::unique_ptr<TURLLabel> TAboutBox::NewLink(int id, const char* text, const char* target) {
    auto link = std::make_unique<TURLLabel>(GetDlgItem(FWindow, id));
    link->SetBkMode(Transparent);
    LOGFONTA font{};
    link->GetFont(font);
    font.lfUnderline = 1;
    link->SetFont(font);
    link->SetText(text);
    link->SetURL(target);
    link->SetTextColor(PureBlue);
    link->SetCursorResource(QUENDA_ID_HAND_CURSOR);
    return link;
}

void TAboutBox::InitDialog(WPARAM, LPARAM) {
    CenterWindow(FWindow);
    FTitleLabel = NewLabel(QUENDA_ID_TITLE, AboutTexts::Title);
    FVersionLabel = NewLabel(QUENDA_ID_VERSION, AboutTexts::Version);
    FAuthorLabel = NewLabel(QUENDA_ID_AUTHOR, AboutTexts::Author);
    FNoticeLabel = NewLabel(QUENDA_ID_NOTICE, AboutTexts::Notice);
    FMailLink = NewLink(QUENDA_ID_MAIL, AboutTexts::MailText, AboutTexts::MailTarget);
    FWebLink = NewLink(QUENDA_ID_WEB, AboutTexts::WebText, AboutTexts::WebTarget);
}

// Each label gives its control back its own window procedure.
void TAboutBox::DestroyDialog(WPARAM, LPARAM) {
    FTitleLabel.reset();
    FVersionLabel.reset();
    FAuthorLabel.reset();
    FNoticeLabel.reset();
    FMailLink.reset();
    FWebLink.reset();
}

// OK or Enter (1), Cancel or Escape (2).
void TAboutBox::Command(WPARAM wParam, LPARAM) {
    if (wParam == IDOK || wParam == IDCANCEL) CloseDialog();
}

void TAboutBox::CanClose(bool& allowed) {
    allowed = true;
}
