#pragma once
#include "base/byte_string.h"
#include "base/windows_api.h"

// A dialog made from a template in the library's resources and bound to this object: the
// dialog procedure forwards the dialog's messages to the overridable hooks.
class TDialogBox {
public:
    TDialogBox(const ByteString& templateName, HWND parent);
    virtual ~TDialogBox();
    TDialogBox(const TDialogBox&) = delete;
    TDialogBox& operator=(const TDialogBox&) = delete;

    // Runs the modal dialog loop on the calling thread; returns the loop's result.
    INT_PTR ShowModal();
    // Sends the close message and returns once it has been handled.
    void CloseDialog();
    void SetTopmost(bool topmost) { FTopmost = topmost; }
    HWND Window() const { return FWindow; }

    virtual INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void InitDialog(WPARAM wParam, LPARAM lParam);
    virtual void DestroyDialog(WPARAM wParam, LPARAM lParam);
    virtual void Command(WPARAM wParam, LPARAM lParam);
    virtual void CanClose(bool& allowed);

protected:
    ByteString FTemplateName;
    bool FModal = false;
    bool FTopmost = false;
    HWND FWindow = nullptr;
    HWND FParent = nullptr;

    friend INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The dialog procedure of every TDialogBox.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
