#pragma once
// How the skinned controls show a context menu (the MIDI learn menu, the graph's zoom menu). The
// chosen item reaches the owner window as a menu command event (wxEVT_MENU) carrying the item's
// id, from where unhandled commands travel up to the module panel.
//
//   auto* menu = new wxMenu;
//   menu->Append(XRCID("IDS_OVX_CONTROL_MIDI_LEARN"), _("Midi learn..."));
//   ovxPopupMenu::show(this, menu);   // takes the menu over; keep no pointer to it
//
// The toolkit's own popup menu shows it until the editor installs its owner-drawn menu through
// setPresenter; tests install one that records the menu and picks an item.

#include <functional>

class wxMenu;
class wxWindow;

class ovxPopupMenu
{
public:
    // GUI thread. Takes the menu over (it is deleted once it has been shown).
    static void show(wxWindow* owner, wxMenu* menu);

    // Shows a menu for an owner and takes the menu over.
    using Presenter = std::function<void(wxWindow* owner, wxMenu* menu)>;
    // Replaces the presenter; an empty one restores the toolkit's popup. Returns the previous one.
    static Presenter setPresenter(Presenter presenter);
};
