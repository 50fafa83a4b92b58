#pragma once
// The product's editor: the one concrete editor of the framework. It prepares the skin system (the
// XRC handlers of the toolkit's and the skinned controls, the PNG and JPEG readers, the product's
// XRC file), loads the two pictures of the empty chain slots, creates the editor's window with its
// scroll bar and black background, supplies the chain header, follows its scroll bar, and takes
// files dropped on it (programs, banks, module presets). GUI thread only.

#include "ovxGenericGUI.h"

class SnGUI : public ovxGenericGUI
{
public:
    SnGUI(Sn_miscNativeAccess* engine, wxWindow* pParent);
    ~SnGUI() override;

    bool OnCreatePanel() override;
    void OnRefreshGUI() override;
    bool OnFileDropped(const wxString& path) override;
    ovxModulePanel* createChainHeader(const wxPoint& position) override;

    // Whether the skin's XRC file loaded at construction.
    bool skinLoaded() const override { return m_bSkinLoaded; }

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnScroll(wxScrollEvent& event);

private:
    bool m_bSkinLoaded = false;
    wxDECLARE_EVENT_TABLE();
};

// Registers the XRC handlers and image readers the skin needs and loads the product's XRC file
// ("skins/SonderixGen3.xrc", else "skins/skin.xrc"), once per process; answers whether the
// resources are there.
bool snd3LoadSkinResources();
