#pragma once
// The editor's message box: a frameless dialog whose whole face (icon, text, background, bevelled
// border) is composed once into one image, with one or two skinned text buttons on it. It registers
// on the editor's stack of modal windows for its whole life. Built and shown by
// ovxGenericGUI::ovxMessage; GUI thread only.

#include "ovxBitmap.h"
#include "ovxGenericGUI.h"

#include <wx/dialog.h>

class ovxStaticText;

class ovxMessageDialog : public wxDialog
{
public:
    // Builds the complete dialog (window, image, buttons), ready for ShowModal.
    ovxMessageDialog(ovxGenericGUI* editor, int style, const wxString& message);
    ~ovxMessageDialog() override;

    // The composed face and its size (W x H).
    ovxBitmapPtr image() const { return m_pImage; }
    // The button of a slot (0 left, 1 right), or null.
    ovxStaticText* button(int slot) const { return slot >= 0 && slot < 2 ? m_pButtons[slot] : nullptr; }
    const wxString& iconName() const { return m_iconName; }
    // Canvas rows (twice the final size) the lines of the text were drawn at; empty lines too.
    const std::vector<int>& lineRows() const { return m_lineRows; }

    // The pieces of a message between its line feeds (an empty line stays an empty piece).
    static std::vector<wxString> splitLines(const wxString& message);

    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnButtonYes(wxCommandEvent& event);
    void OnButtonNo(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

private:
    wxString m_message;
    ovxBitmapPtr m_pImage;
    ovxBitmapPtr m_pImageForButtons;   // what the buttons take as their background
    autoModalWindow m_modal;
    ovxStaticText* m_pButtons[2] = {nullptr, nullptr};
    int m_iCodes[2] = {0, 0};
    wxString m_iconName;
    std::vector<int> m_lineRows;

    wxDECLARE_EVENT_TABLE();
};
