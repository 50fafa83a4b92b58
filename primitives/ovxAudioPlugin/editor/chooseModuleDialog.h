#pragma once
// The module chooser: a bar of category buttons across the top and, below it, a scrolled grid of
// one tile per module of the selected category (logo, "Select", display name and description from
// the module's skin ini file). Pressing "Select" ends the dialog; the caller reads selection().
// The selected category is kept for the whole process: the chooser opens on the category used last,
// or, when that has no module to offer (or none was used yet), on the first of the bar that has.
// GUI thread only.
//
//   chooseModuleDialog dialog(panel, 10004, _("Modules"), wxDefaultPosition, wxSize(-1, 512),
//                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
//   dialog.setModules(*engine->getModuleCategories(), catalogueCopy, OVX_CATEGORY_AMPS);
//   dialog.ShowModal();
//   const int index = dialog.selection();   // a catalogue index, or -1

#include "ovxGenericGUI.h"
#include "ovxModuleCoreInfo.h"

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

class ovxModulePanel;

class chooseModuleDialog : public wxDialog
{
public:
    chooseModuleDialog();
    chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                       const wxSize& size, long style);
    ~chooseModuleDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void CreateControls();
    // Copies both lists, takes the initial category as the selected one unless it is -1, builds the
    // category bar and fills the grid (of the first category with modules when the selected one has
    // none).
    void setModules(const ovxModuleCategoryList& categories, const ovxModuleCoreList& catalogue, int initialCategory);
    void selectCategory(int category);
    // Rebuilds the grid for the selected category.
    void PopulateScrollWindow();
    // A module's tile, or null when the catalogue entry is not offered.
    wxPanel* createModuleTile(wxWindow* parent, int catalogueIndex);

    int selection() const { return m_iSelection; }
    wxScrolledWindow* scrolledWindow() const { return m_pScrolledWindow; }
    wxPanel* tileContainer() const { return m_pTileContainer; }
    // The catalogue indices of the tiles shown, in grid order.
    const std::vector<int>& shownModules() const { return m_shown; }

    // Whether the catalogue offers a module of the category.
    bool hasModules(int category) const;

    // The class-wide selected category (-1 before any chooser chose one).
    static int selectedCategory();
    static void setSelectedCategory(int category);
    // 2 columns on a screen at least 810 pixels wide, else 1.
    static int columnsForScreenWidth(int width);
    // The screen width the chooser lays out for (tests replace it; 0 restores the real screen's).
    static void setScreenWidthForTests(int width);

    // The top of each row of tiles in the grid, in pixels from the grid's top.
    std::vector<int> rowTops() const;
    // Where the view's top goes from top after notches of the wheel (negative: down, as the
    // toolkit counts): one row a notch, and no further than the first or the last row.
    int wheelTarget(int top, int notches) const;

    void OnSelectClicked(wxCommandEvent& event);
    void OnCategoryClicked(wxCommandEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

private:
    int m_iSelection = -1;
    wxPanel* m_pTileContainer = nullptr;
    bool m_bCentred = false;
    ovxModuleCategoryList m_categories;
    ovxModuleCoreList m_catalogue;
    wxBoxSizer* m_pCategoryBar = nullptr;
    wxScrolledWindow* m_pScrolledWindow = nullptr;
    std::vector<int> m_shown;
    int m_iWheelRotation = 0;   // the part of a wheel notch not yet scrolled
    autoModalWindow m_modal;

    wxDECLARE_DYNAMIC_CLASS(chooseModuleDialog);
    wxDECLARE_EVENT_TABLE();
};

// Finds the editor a window belongs to (itself or an ancestor), or null.
ovxGenericGUI* ovxFindEditor(wxWindow* window);
// Finds the module panel a window stands on (itself or an ancestor), or null.
ovxModulePanel* ovxFindModulePanel(wxWindow* window);
