/*
 * Offers each dropped file to the panel it fell on and, when there is no panel or that panel
 * declines it, to the editor. The XRC handler below builds the skin's panels, filling an existing
 * window when the loader supplies one.
 */
#include "ovxFileDropTarget.h"

#include "ovxGenericGUI.h"
#include "ovxModulePanel.h"

#include <wx/panel.h>
#include <wx/xml/xml.h>

ovxFileDropTarget::ovxFileDropTarget(ovxGenericGUI* editor, ovxModulePanel* panel) : m_pEditor(editor), m_pPanel(panel)
{
}

bool ovxFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& fileNames)
{
    for (const wxString& name : fileNames)
    {
        if (m_pPanel && m_pPanel->OnFileDroppedOnPanel(name))
            continue;
        if (m_pEditor)
            m_pEditor->OnFileDropped(name);
    }
    return true;
}

// ---- wxPanelXmlHandler2 ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(wxPanelXmlHandler2, wxXmlResourceHandler);

wxPanelXmlHandler2::wxPanelXmlHandler2()
{
    // Only style names registered here or by AddWindowStyles are known to the XRC parser. The
    // value 0 makes a name acceptable without setting a bit.
    AddStyle("wxNO_3D", 0);
    AddStyle("wxTAB_TRAVERSAL", 0x80000);
    AddStyle("wxWS_EX_VALIDATE_RECURSIVELY", 1);
    AddWindowStyles();
}

bool wxPanelXmlHandler2::CanHandle(wxXmlNode* node)
{
    return node && node->GetAttribute("class") == "wxPanel";
}

wxObject* wxPanelXmlHandler2::DoCreateResource()
{
    wxPanel* panel = m_instance ? wxStaticCast(m_instance, wxPanel) : new wxPanel;
    wxPoint position = GetPosition();
    // A module panel stays where its owner put it.
    if (auto* modulePanel = dynamic_cast<ovxModulePanel*>(panel))
        position = modulePanel->constructionPosition();
    panel->Create(m_parentAsWindow, GetID(), position, GetSize(), GetStyle("style", wxTAB_TRAVERSAL), GetName());
    SetupWindow(panel);
    // The children come last because they need the created panel as their parent window.
    CreateChildren(panel);
    return panel;
}
