#pragma once
#include "base/byte_string.h"
#include "base/windows_api.h"

// A static control taken over to paint with its own colours on the dialog's background,
// show a cursor of its own and react to clicks.
class TWndLabel {
public:
    explicit TWndLabel(HWND control);
    virtual ~TWndLabel();
    TWndLabel(const TWndLabel&) = delete;
    TWndLabel& operator=(const TWndLabel&) = delete;

    void SetText(const ByteString& text);
    void SetTextColor(COLORREF colour) { FTextColor = colour; }
    void SetBkMode(int mode) { FBkMode = mode; }
    bool SetCursorResource(int id);
    bool GetFont(LOGFONTA& font);
    void SetFont(LOGFONTA font);

    virtual void LabelMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void MouseDown();
    virtual void Click();

protected:
    HWND FWindow;
    HCURSOR FCursor = nullptr;
    COLORREF FTextColor = 0;
    COLORREF FBkColor = 0;
    int FBkMode = 0;
    LOGFONTA FFont{};
    WNDPROC FPreviousProc = nullptr;
    HFONT FOwnFont = nullptr; // made by SetFont; the control uses it until it is replaced

    friend LRESULT CALLBACK LabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A label that opens its link when clicked.
class TURLLabel : public TWndLabel {
public:
    explicit TURLLabel(HWND control) : TWndLabel(control) {}
    void SetURL(const ByteString& url) { FURL = url; }
    void Click() override;

private:
    ByteString FURL;
};

// The window procedure installed on a label's control.
LRESULT CALLBACK LabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
