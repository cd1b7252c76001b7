#pragma once
#include <memory>

#include "about/dialog_box_win32.h"
#include "about/wnd_label_win32.h"

// The about dialog: the library's lines and its two links.
class TAboutBox : public TDialogBox {
public:
    TAboutBox(const ByteString& templateName, HWND parent);
    ~TAboutBox() override;

    void InitDialog(WPARAM wParam, LPARAM lParam) override;
    void DestroyDialog(WPARAM wParam, LPARAM lParam) override;
    void Command(WPARAM wParam, LPARAM lParam) override;
    void CanClose(bool& allowed) override;

private:
    std::unique_ptr<TWndLabel> NewLabel(int id, const char* text);
    std::unique_ptr<TURLLabel> NewLink(int id, const char* text, const char* target);

    std::unique_ptr<TWndLabel> FTitleLabel;
    std::unique_ptr<TWndLabel> FVersionLabel;
    std::unique_ptr<TWndLabel> FAuthorLabel;
    std::unique_ptr<TWndLabel> FNoticeLabel;
    std::unique_ptr<TURLLabel> FMailLink;
    std::unique_ptr<TURLLabel> FWebLink;
};

// Places a top-level window in the middle of the primary screen, kept inside it.
void CenterWindow(HWND window);
