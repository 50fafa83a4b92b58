#pragma once
// The editor's file drop target, and the XRC handler through which every "wxPanel" object of the
// skin is created.
//
// Each file dropped on the editor (from a file manager) goes to the panel under the drop first (a
// module preset of its module, an impulse for a cabinet panel), then to the editor
// (OnFileDropped): programs and banks. GTK gives a drop to the window under the pointer, so every
// panel carries a target of its own that forwards to the editor.

#include <wx/dnd.h>
#include <wx/xrc/xmlres.h>

class ovxGenericGUI;
class ovxModulePanel;

class ovxFileDropTarget : public wxFileDropTarget
{
public:
    // panel: the panel this target sits on, or null for the editor window itself.
    ovxFileDropTarget(ovxGenericGUI* editor, ovxModulePanel* panel);

    // Hands every file to the panel, then to the editor, in the list's order; always accepts.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& fileNames) override;

private:
    ovxGenericGUI* m_pEditor;
    ovxModulePanel* m_pPanel;
};

// Creates panels as the toolkit's own handler does, except that a resource loaded into an existing
// module panel keeps the position its owner gave it instead of the one in the XRC file.
class wxPanelXmlHandler2 : public wxXmlResourceHandler
{
public:
    wxPanelXmlHandler2();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPanelXmlHandler2);
};
