/*
 * Runs a modal chooser that shows a bar of categories above a scrolling grid of module tiles, and
 * hands the picked module back as an index into the catalogue. Create builds the empty frame and
 * must come before setModules, which fills the bar, settles on a category and has
 * PopulateScrollWindow build the tiles. A category click rebuilds the grid, while a Select click
 * stores the index and ends the dialog. Control ids carry the category id or catalogue index, so
 * the click handlers need no lookup. The chosen category lives in a file-level variable and so
 * outlasts the dialog.
 */
#include "chooseModuleDialog.h"

#include "ovxModuleSkinInfo.h"
#include "ovxModulePanel.h"
#include "ovxUserGuide.h"

#include "ovxMessage.h"
#include "ovxPushButton.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTrace.h"
#include "ovxWindowPlace.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/chooseModuleDialog";
constexpr int kSelectBase = 20000;
constexpr int kCategoryBase = 21000;
// Size of each id block: Select buttons take 20000 to 20999 and category buttons 21000 to 21999.
// The blocks touch, so a larger range needs kCategoryBase moved up as well, or the two handlers
// would claim the same ids.
constexpr int kIdRange = 1000;
constexpr int kTileWidth = 400;
constexpr int kTileAreaHeight = 512;        // the tiles' scrolling area, where the screen holds it
constexpr int kLeastTileAreaHeight = 128;   // ... and at least on a screen lower than the dialog

// The category shown last in this process; none before the first chooser.
int g_selectedCategory = -1;
// Replaces the real screen width in the column count when above 0; 0 means the system metric is
// used.
int g_screenWidthForTests = 0;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(chooseModuleDialog, wxDialog);

// Both ranges are inclusive, hence the - 1 at their upper ends.
wxBEGIN_EVENT_TABLE(chooseModuleDialog, wxDialog)
    EVT_COMMAND_RANGE(kSelectBase, kSelectBase + kIdRange - 1, wxEVT_COMMAND_BUTTON_CLICKED, chooseModuleDialog::OnSelectClicked)
    EVT_COMMAND_RANGE(kCategoryBase, kCategoryBase + kIdRange - 1, wxEVT_COMMAND_BUTTON_CLICKED,
                      chooseModuleDialog::OnCategoryClicked)
wxEND_EVENT_TABLE()

ovxGenericGUI* ovxFindEditor(wxWindow* window)
{
    // Climbs from the window itself through its parents. A module panel can answer for its editor
    // before the climb reaches it, and a panel without one does not end the search. A null window
    // or a chain without an editor gives null, which callers have to expect.
    for (wxWindow* w = window; w; w = w->GetParent())
    {
        if (auto* editor = dynamic_cast<ovxGenericGUI*>(w))
            return editor;
        if (auto* panel = dynamic_cast<ovxModulePanel*>(w))
            if (ovxGenericGUI* editor = panel->getGenericGUI())
                return editor;
    }
    return nullptr;
}

ovxModulePanel* ovxFindModulePanel(wxWindow* window)
{
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* panel = dynamic_cast<ovxModulePanel*>(w))
            return panel;
    return nullptr;
}

chooseModuleDialog::chooseModuleDialog() = default;

chooseModuleDialog::chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

chooseModuleDialog::~chooseModuleDialog() = default;

int chooseModuleDialog::selectedCategory()
{
    return g_selectedCategory;
}

// Changes only the remembered value. An open dialog keeps its tiles until its next fill, and a
// setModules call with a category other than -1 overrides it.
void chooseModuleDialog::setSelectedCategory(int category)
{
    g_selectedCategory = category;
}

int chooseModuleDialog::columnsForScreenWidth(int width)
{
    // Two tiles of 400 pixels need 800, plus a little room: a width of 810 gives two columns, 809
    // gives one.
    return width >= 810 ? 2 : 1;
}

void chooseModuleDialog::setScreenWidthForTests(int width)
{
    g_screenWidthForTests = width;
}

bool chooseModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                const wxSize& size, long style)
{
    // The members are reset here rather than in a constructor because the dialog can also be made
    // with the default constructor followed by Create. A selection of -1 means that nothing has
    // been chosen.
    m_iSelection = -1;
    m_pTileContainer = nullptr;
    m_bCentred = false;
    m_pCategoryBar = nullptr;
    m_pScrolledWindow = nullptr;
    // Keeps command events from the dialog's controls from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    // A first position only: the first fill of the grid moves the dialog to the centre of the
    // screen, as m_bCentred is still false.
    CentreOnParent(wxBOTH);
    // Every dialog of the editor is on its stack of modal windows while it exists.
    m_modal.set(this, ovxFindEditor(parent));
    return true;
}

void chooseModuleDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pCategoryBar = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pCategoryBar, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_pScrolledWindow = new wxScrolledWindow(this, 10019, wxDefaultPosition, wxSize(-1, kTileAreaHeight), wxNO_BORDER, "panel");
    m_pScrolledWindow->SetBackgroundColour(wxColour(255, 255, 255));
    top->Add(m_pScrolledWindow, 0, wxGROW | wxALL, 5);
    // Only a starting state without any range; each fill sets the real scroll units once the
    // grid's height is known.
    m_pScrolledWindow->SetScrollbars(1, 1, 0, 0, 0, 0);
    // The wheel over the grid steps by rows (and so does the wheel over a tile, below).
    m_pScrolledWindow->Bind(wxEVT_MOUSEWHEEL, &chooseModuleDialog::OnMouseWheel, this);
    // An invisible spacer that keeps the dialog at least one tile wide even when the grid is
    // empty.
    top->Add(400, 1, 0, wxALIGN_CENTER_HORIZONTAL, 0);
}

// Pixel offset of each grid row from the top of the tiles, in ascending order, which the binary
// searches in wheelTarget depend on. Row heights of 120, 90 and 100 without gaps give 0, 120 and
// 210. Before the first fill there is no container and the result is empty.
std::vector<int> chooseModuleDialog::rowTops() const
{
    std::vector<int> tops;
    auto* grid = m_pTileContainer ? dynamic_cast<wxFlexGridSizer*>(m_pTileContainer->GetSizer()) : nullptr;
    if (!grid)
        return tops;
    int y = 0;
    for (const int height : grid->GetRowHeights())
    {
        tops.push_back(y);
        y += height + grid->GetVGap();
    }
    return tops;
}

// Works in pixels and touches no window state. Negative notches go down, positive ones up. With
// row tops 0, 120 and 210 and the view at 50, one notch down gives 120 and one up gives 0; from
// 120 exactly, they give 210 and 0. Past the last top the position stays where it is, and above
// the first it becomes 0.
int chooseModuleDialog::wheelTarget(int top, int notches) const
{
    // One notch a row: down to the next row's top below the view's top, up to the last one above it.
    const std::vector<int> tops = rowTops();
    if (tops.empty() || notches == 0)
        return top;
    int at = top;
    for (int step = 0; step < std::abs(notches); ++step)
    {
        if (notches < 0)
        {
            // upper_bound skips a top equal to the current position; with lower_bound a view
            // already aligned to a row would never move on.
            const auto next = std::upper_bound(tops.begin(), tops.end(), at);
            if (next == tops.end())
                break;
            at = *next;
        }
        else
        {
            const auto first = std::lower_bound(tops.begin(), tops.end(), at);
            if (first == tops.begin())
            {
                at = 0;
                break;
            }
            at = *std::prev(first);
        }
    }
    return at;
}

void chooseModuleDialog::OnMouseWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0)
    {
        // Horizontal wheels, and events without a usable delta to divide by, are left to the
        // default handling.
        event.Skip();
        return;
    }
    // Fine-grained wheels (touchpads) send parts of a notch: they add up to whole notches.
    m_iWheelRotation += event.GetWheelRotation();
    // Division truncates towards zero, so the remainder keeps its sign and both directions behave
    // alike. With a delta of 120, three events of 50 sum to 150: one notch is taken and 30 stays
    // for the next event.
    const int notches = m_iWheelRotation / event.GetWheelDelta();
    m_iWheelRotation -= notches * event.GetWheelDelta();
    // Returns without Skip, so the default handler does not scroll by the partial notch on top of
    // the row steps.
    if (notches == 0)
        return;
    int x = 0, y = 0;
    m_pScrolledWindow->GetViewStart(&x, &y);
    int unitX = 1, unitY = 1;
    m_pScrolledWindow->GetScrollPixelsPerUnit(&unitX, &unitY);
    unitY = std::max(unitY, 1);
    // The view start is in scroll units but wheelTarget expects pixels, so it is converted here
    // and back again below. The -1 leaves the horizontal position alone.
    const int target = wheelTarget(y * unitY, notches);
    m_pScrolledWindow->Scroll(-1, target / unitY);
}

// Needs a created dialog. Buttons and labels are appended to the bar and none are removed, so this
// is meant for one call per dialog. An initialCategory of -1 keeps the category remembered from
// the last chooser.
void chooseModuleDialog::setModules(const ovxModuleCategoryList& categories, const ovxModuleCoreList& catalogue,
                                    int initialCategory)
{
    m_categories = categories;
    m_catalogue = catalogue;
    if (initialCategory != -1)
        g_selectedCategory = initialCategory;
    for (const MODULE_CATEGORY_INFO& category : m_categories)
    {
        // Ids beyond the range of the category buttons get no button.
        if (category.id < 0 || category.id >= kIdRange)
            continue;
        auto* column = new wxBoxSizer(wxVERTICAL);
        m_pCategoryBar->Add(column, 0, wxALIGN_CENTER_VERTICAL, 5);
        auto* button = new ovxPushButton(this, kCategoryBase + category.id, wxDefaultPosition, wxSize(64, 64),
                                         wxNO_BORDER, wxDefaultValidator, "control");
        button->setType(category.buttonType);
        button->setToolTip(wxString(), false);
        button->setBitmapPath("skins");
        button->group = 1;
        button->setHslModifiers(wxString());
        button->sticky = true;
        column->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);
        auto* label = new ovxStaticText(this, wxID_ANY, wxDefaultPosition, wxSize(64, 14), wxNO_BORDER,
                                        wxDefaultValidator, "control");
        label->setAdditionalIDInt(kCategoryBase + category.id);
        label->setLabel(category.name);
        label->refresh(false);
        column->Add(label, 0, wxALIGN_CENTER_HORIZONTAL);
    }
    Fit();
    Layout();
    // A category with nothing to choose from (none used yet, or its modules not offered) gives way
    // to the first one of the bar that has modules.
    if (!m_categories.empty() && !hasModules(g_selectedCategory))
        for (const MODULE_CATEGORY_INFO& category : m_categories)
            if (hasModules(category.id))
            {
                g_selectedCategory = category.id;
                break;
            }
    selectCategory(g_selectedCategory);
}

bool chooseModuleDialog::hasModules(int category) const
{
    // Applies the same limits as createModuleTile, offered and within the id range, so a category
    // counted as having modules does yield at least one tile.
    for (int index = 0; index < static_cast<int>(m_catalogue.size()) && index < kIdRange; ++index)
        if (m_catalogue[static_cast<size_t>(index)].category == category && m_catalogue[static_cast<size_t>(index)].offered)
            return true;
    return false;
}

void chooseModuleDialog::selectCategory(int category)
{
    // The remembered category may have no button, such as -1 before any choice. That gives id
    // 20999, which belongs to the Select block, but those are plain wxButtons and fail the cast.
    if (auto* button = dynamic_cast<ovxPushButton*>(FindWindowById(kCategoryBase + category)))
        button->setValue(true, false);
    PopulateScrollWindow();
}

void chooseModuleDialog::PopulateScrollWindow()
{
    ovxScopeTrace scope(kSource, __LINE__, "chooseModuleDialog::PopulateScrollWindow");
    // The view returns to the top and any partial wheel notch is dropped, so that nothing from the
    // previous category's grid carries over into the new one.
    m_pScrolledWindow->Scroll(0, 0);
    m_iWheelRotation = 0;
    Freeze();
    // Destroying the container takes the old tiles and their Select buttons with it. The category
    // buttons are children of the dialog itself, so the one whose click led here survives the
    // rebuild.
    if (m_pTileContainer)
        m_pTileContainer->Destroy();
    m_shown.clear();
    m_pTileContainer = new wxPanel(m_pScrolledWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    m_pTileContainer->SetBackgroundColour(wxColour(255, 255, 255));
    const int screen = g_screenWidthForTests > 0 ? g_screenWidthForTests : wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int columns = columnsForScreenWidth(screen);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Screen width is %d pixels. Using %d columns in module chooser", screen,
          columns);
    auto* grid = new wxFlexGridSizer(columns, 0, 0);
    m_pTileContainer->SetSizer(grid);
    for (int index = 0; index < static_cast<int>(m_catalogue.size()); ++index)
    {
        // Without any categories the grid shows the whole catalogue.
        if (m_categories.empty() || m_catalogue[static_cast<size_t>(index)].category == g_selectedCategory)
            if (wxPanel* tile = createModuleTile(m_pTileContainer, index))
            {
                // The logo hands the wheel to its tile, which ends its way up: the tile steps too.
                tile->Bind(wxEVT_MOUSEWHEEL, &chooseModuleDialog::OnMouseWheel, this);
                grid->Add(tile, 0, 0, 0);
                // Records catalogue indexes in tile order; entries that got no tile are left out.
                m_shown.push_back(index);
            }
    }
    m_pTileContainer->Fit();
    m_pTileContainer->Layout();
    const wxSize size = m_pTileContainer->GetSize();
    m_pScrolledWindow->SetVirtualSize(size);
    // The scrollbar's width is added so that the bar does not cover the right edge of the tiles.
    const int areaWidth = size.GetWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    m_pScrolledWindow->SetMinSize(wxSize(areaWidth, kTileAreaHeight));
    // One vertical unit is one pixel, which lets the wheel land exactly on a row's top. The single
    // horizontal unit leaves nothing to scroll sideways.
    m_pScrolledWindow->SetScrollbars(10, 1, 1, size.GetHeight(), 0, 0);
    Thaw();
    Fit();
    // On a screen lower than the dialog (a netbook's 600 pixels) the tiles scroll in a lower area,
    // so that the whole dialog, its title bar and its categories with it, stays on the screen.
    const int excess = GetSize().GetHeight() - ovxWorkAreaOf(*this).height;
    if (excess > 0)
    {
        // If the dialog is 80 pixels too high, the area shrinks from 512 to 432; at 450 too high,
        // 62 would remain and the floor of 128 applies.
        m_pScrolledWindow->SetMinSize(wxSize(areaWidth, std::max(kLeastTileAreaHeight, kTileAreaHeight - excess)));
        // Renews the dialog's minimum size, which Create derived from the full-height area and
        // which would otherwise hold the dialog at its old height.
        GetSizer()->SetSizeHints(this);
        Fit();
    }
    Layout();
    Refresh(true);
    Update();
    // Done on the first fill only, so a change of category does not pull back a dialog the user
    // has moved.
    if (!m_bCentred)
        ovxCentreOnScreenInReach(*this);
    m_bCentred = true;
}

// Returns null when the entry gets no tile. A missing logo or ini file does not prevent one: the
// module can still be selected, with its texts left empty if the ini file could not be read.
wxPanel* chooseModuleDialog::createModuleTile(wxWindow* parent, int catalogueIndex)
{
    const MODULE_CORE_INFO& entry = m_catalogue[static_cast<size_t>(catalogueIndex)];
    // Beyond the Select buttons' id range nothing can be chosen: no tile.
    if (!entry.offered || catalogueIndex >= kIdRange)
        return nullptr;
    const wxString name = entry.name;
    auto* tile = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(kTileWidth, -1), wxTAB_TRAVERSAL | wxNO_BORDER,
                             "panel");
    tile->SetBackgroundColour(wxColour(255, 255, 255));
    auto* column = new wxBoxSizer(wxVERTICAL);
    tile->SetSizer(column);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, 0, 0);

    int logoWidth = 0;
    auto* logo = new ovxStaticBitmap(tile, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "control");
    if (ovxModuleLogoExists(name))
        logo->setBitmapFile(ovxModuleLogoFile(name));
    else
    {
        // Told after the grid is built, not from inside it.
        ovxPostMessage(wxOK | wxICON_ERROR, "jpg logo for module %s does not exist.",
                       static_cast<const char*>(name.utf8_str()));
        logo->setBitmapFile("skins/no_logo.jpg");
    }
    // An image that failed to load, or is at most one pixel wide, is dropped from the tile;
    // logoWidth then stays 0 and the text gets the space.
    if (logo->image && logo->image->IsOk() && logo->image->GetWidth() > 1)
    {
        logo->image->drawBorder(wxColour(0, 0, 0));
        logoWidth = std::max(logo->GetSize().x, logo->image->GetWidth());
        logo->refresh(false);
        row->Add(logo, 0, wxALL, 5);
    }
    else
        logo->Destroy();

    auto* right = new wxBoxSizer(wxVERTICAL);
    row->Add(right, 0, 0, 0);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    right->Add(line, 0, 0, 0);

    wxString displayName, description;
    const ovxModuleSkinText text = ovxReadModuleSkinText(name, name, "No description available");
    if (!text.exists)
    {
        ovxPostMessage(wxOK | wxICON_ERROR, "*.ini file for module %s does not exist.",
                       static_cast<const char*>(name.utf8_str()));
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Could not find ini file. Couldn't release filelock?");
        // The help that explains the missing file is the local user guide.
        ovxOpenUserGuide(ovxFindEditor(this) ? ovxFindEditor(this)->engine() : nullptr, name + "_dot_ini");
    }
    else if (!text.opened)
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not open %s",
              static_cast<const char*>(ovxModuleSkinIniPath(name).utf8_str()));
    else
    {
        displayName = ovxWithTrademarkSigns(text.name);
        description = ovxWithTrademarkSigns(text.description);
    }

    // The id encodes the catalogue index: entry 37 gets 20037, and OnSelectClicked subtracts the
    // base again.
    auto* select = new wxButton(tile, kSelectBase + catalogueIndex, "Select", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    line->Add(select, 0, wxALL, 5);
    auto* title = new wxStaticText(tile, wxID_ANY, displayName, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    title->SetFont(title->GetFont().Bold());
    // The text wraps at 250 pixels, or narrower where the logo and the button leave less of the
    // tile's width.
    const int logoSpace = logoWidth > 0 ? logoWidth + 10 : 0;
    const int textSpace = kTileWidth - logoSpace - 10;
    title->Wrap(std::min(250, textSpace - select->GetBestSize().x - 20));
    // The control took its size from the regular font when it was made, and the toolkit applies
    // the bold one later: measured here in bold, line by line, or the sizer would cut the title's
    // last letters.
    wxSize bold(0, 0);
    // Wrap has put line breaks into the label, so each line is measured alone: the widest gives
    // the width and the heights add up. The '\0' turns off wxSplit's escape character, so a
    // backslash in a name stays as it is.
    for (const wxString& part : wxSplit(title->GetLabel(), '\n', '\0'))
    {
        const wxSize extent = title->GetTextExtent(part);
        bold.x = std::max(bold.x, extent.x);
        bold.y += extent.y;
    }
    bold.IncTo(title->GetBestSize());
    title->SetMinSize(bold);
    line->Add(title, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* body = new wxStaticText(tile, wxID_ANY, "Description: " + description, wxDefaultPosition, wxDefaultSize, 0,
                                  "staticText");
    body->Wrap(std::min(250, textSpace));
    right->Add(body, 0, wxALL, 5);
    tile->SetMinSize(wxSize(kTileWidth, -1));
    column->Fit(tile);
    tile->Layout();
    return tile;
}

void chooseModuleDialog::OnSelectClicked(wxCommandEvent& event)
{
    // The choice travels in m_iSelection as a catalogue index, not in the modal result, and has to
    // be stored before EndModal lets the caller go on.
    m_iSelection = event.GetId() - kSelectBase;
    EndModal(-1);
}

void chooseModuleDialog::OnCategoryClicked(wxCommandEvent& event)
{
    // Set before the rebuild because PopulateScrollWindow filters by this variable, not by an
    // argument.
    g_selectedCategory = event.GetId() - kCategoryBase;
    selectCategory(g_selectedCategory);
}
