// The drop-down's in-place editor for the selected label.
#include "ovxDropDown.h"

#include "ovxTrace.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace
{
// Keeps the installed runner in a function-local static, built on first use, so no start-up order
// matters. It stays empty until setRunner fills it, and run tests for exactly that.
ovxDropDownEditable::Runner& runner()
{
    static ovxDropDownEditable::Runner r;
    return r;
}
}   // namespace

wxBEGIN_EVENT_TABLE(ovxDropDownTextCtrl, wxTextCtrl) EVT_CHAR(ovxDropDownTextCtrl::OnChar) wxEND_EVENT_TABLE()

    ovxDropDownTextCtrl::ovxDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                             const wxSize& size, long style, const wxValidator& validator,
                                             const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name)
{
}

// Escape leaves by the same path as Enter: the flag is set first, then a text-enter event is sent,
// so OnEnter closes the dialog and assimilate finds the flag and leaves the text alone. Other keys
// are skipped so that the native field still handles them.
void ovxDropDownTextCtrl::OnChar(wxKeyEvent& event)
{
    // The flag speaks for the latest key only, so an earlier Escape cannot suppress text typed
    // after it.
    escapePressed = false;
    if (event.GetKeyCode() != WXK_ESCAPE)
    {
        event.Skip();
        return;
    }
    escapePressed = true;
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    enter.SetString(GetValue());
    // Handled synchronously; as a command event it climbs from the field to the dialog, where the
    // binding for this id catches it.
    GetEventHandler()->ProcessEvent(enter);
}

wxBEGIN_EVENT_TABLE(ovxDropDownEditable, wxDialog) EVT_LEFT_DOWN(ovxDropDownEditable::OnMouseClick) wxEND_EVENT_TABLE()

    ovxDropDownEditable::ovxDropDownEditable(ovxDropDown* dropDown, wxString* label)
{
    wxPoint at = dropDown->GetPosition();
    // GetPosition is relative to the parent's client area, while a dialog is placed in screen
    // coordinates. Without a parent the position is already one on the screen.
    if (wxWindow* parent = dropDown->GetParent())
        at = parent->ClientToScreen(at);
    Create(dropDown, wxID_ANY, wxEmptyString, at, wxDefaultSize, 0, "dialog");
    m_at = at;
    // Only the pointer is kept, so the caller's string must outlive the edit.
    target = label;
    Bind(wxEVT_COMMAND_TEXT_ENTER, &ovxDropDownEditable::OnEnter, this, XRCID("IDS_TEXTEDIT"));
    Bind(wxEVT_COMMAND_BUTTON_CLICKED, &ovxDropDownEditable::OnButtonOk, this, XRCID("IDS_PRESS_OK"));
    Bind(wxEVT_COMMAND_BUTTON_CLICKED, &ovxDropDownEditable::OnButtonCancel, this, XRCID("IDS_PRESS_CANCEL"));

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(sizer);
    // wxTE_PROCESS_ENTER makes the field report Enter as an event; without it the key would not
    // reach OnEnter from here.
    textField = new ovxDropDownTextCtrl(this, XRCID("IDS_TEXTEDIT"), *label, wxDefaultPosition,
                                        wxSize(dropDown->GetSize().GetWidth(), -1), wxTE_PROCESS_ENTER,
                                        wxDefaultValidator, "text");
    textField->escapePressed = false;
    textField->SetValue(*label);
    sizer->Add(textField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* done = new wxButton(this, XRCID("IDS_PRESS_OK"), "Done", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    done->SetDefault();
    sizer->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->SetSizeHints(this);
}

ovxDropDownEditable::Runner ovxDropDownEditable::setRunner(Runner r)
{
    // The old runner is handed back so that a caller can restore it afterwards.
    Runner previous = runner();
    runner() = std::move(r);
    return previous;
}

int ovxDropDownEditable::ShowModal()
{
    // The toolkit centres a modal dialog on its program's window as it shows it, whatever place
    // the dialog was created at: once the loop runs, the editor is put back over the drop-down.
    CallAfter([this] { Move(m_at); });
    return wxDialog::ShowModal();
}

int ovxDropDownEditable::run()
{
    if (runner())
        return runner()(*this);
    return ShowModal();
}

void ovxDropDownEditable::assimilate()
{
    OVX_SCOPE("ovxDropDownEditable::assimilate");
    if (!textField->escapePressed && target)
    {
        OVX_TRACE(OVX_LOG_STATUS, "Fetching string value");
        *target = textField->GetValue();
    }
    // Clearing the target makes the write-back happen at most once; a second call changes nothing.
    target = nullptr;
}

void ovxDropDownEditable::OnEnter(wxCommandEvent&)
{
    OVX_SCOPE("ovxDropDownEditable::OnEnter");
    assimilate();
    // EndModal is valid only inside a modal loop, and an installed runner may call the handlers
    // without one.
    if (IsModal())
        EndModal(1);
}

void ovxDropDownEditable::OnButtonOk(wxCommandEvent& event)
{
    OVX_SCOPE("ovxDropDownEditable::OnButtonOk");
    OnEnter(event);
}

void ovxDropDownEditable::OnButtonCancel(wxCommandEvent&)
{
    OVX_SCOPE("ovxDropDownEditable::OnButtonCancel");
    target = nullptr;
    // Cancel ends with the same code as Done, so the result code cannot tell them apart; only the
    // untouched string does.
    if (IsModal())
        EndModal(1);
}

void ovxDropDownEditable::OnMouseClick(wxMouseEvent& event)
{
    OVX_SCOPE("ovxDropDownEditable::OnMouseClick");
    target = nullptr;
    const wxSize size = GetClientSize();
    if (event.GetX() < 0 || event.GetY() < 0 || event.GetX() > size.GetWidth() || event.GetY() > size.GetHeight())
    {
        OVX_TRACE(OVX_LOG_STATUS, "Clicks outside area");
        if (IsModal())
            EndModal(1);
    }
}
