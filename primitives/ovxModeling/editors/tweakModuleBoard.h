#pragma once
// The tweak dialog: one module's inside as a circuit board of part pages, laid out from input to
// output in columns under a top row of tools and whole-module parts. The mouse frames the page
// under it and names it; a click opens the page's editor over the board, and after an editor whose
// record the module takes over only when it is prepared, the module is prepared again. "Done", the
// close box and Escape end it.
//
//   tweakModuleBoard board(panel, 10010, _("Module Tweak GUI"), wxDefaultPosition, wxSize(400, 300),
//                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
//   board.ShowModal();
//
// The module builds its pages (buildTweakPages) into the page list this dialog is; the board
// composes its picture once, from "circuitboard.jpg" and the pages' pictures of the skin.
//
// GUI thread only.

#include "ovxTweakBoardLayout.h"
#include "ovxTweakEditorSupport.h"
#include "ovxTweakPages.h"

#include <memory>
#include <vector>

class ovxBitmap;
class ovxModulePanel;
class wxBoxSizer;

class tweakModuleBoard : public ovxTweakEditorDialog, public tweakModuleDialog
{
public:
    static constexpr int kDoneId = wxID_CANCEL;
    static constexpr int kPlaceholderSize = 48;  // a page whose picture is missing from the skin

    tweakModuleBoard();
    tweakModuleBoard(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                     const wxSize& size, long style);
    ~tweakModuleBoard() override;

    // The parent is the module panel whose module the board shows.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // How the editor shows a module's board: modally over its panel, then gone.
    static void run(ovxModulePanel* panel, const wxString& caption);
    // Makes run the editor's way of showing a module's board (the module panels then offer their
    // tweak button).
    static void install();

    // The skin picture a page shows (a speaker page by its speaker count, a microphone page by its
    // model or none), a file name in the skins folder.
    static wxString pictureFileOf(const ovxTweakPage& page);
    // The text under the page while the mouse is over it (empty: none).
    static wxString labelOf(const ovxTweakPage& page);
    // Whether the module is prepared again after the editor of that kind of page closed: the
    // editors of records the module reads only when it is prepared.
    static bool reprepares(int kind);

    // The page under the client point, -1 for none (composes the board first).
    int hitTest(int clientX, int clientY);
    // The pages' places on the board, once it is composed (see board()).
    const std::vector<ovxTweakBoardItem>& items() const { return m_items; }
    // The composed board picture (composed now if it is not).
    ovxBitmap& board();
    // The picture of page i (none: missing from the skin).
    const ovxBitmap* pictureOf(int i) const { return m_pictures[i].get(); }
    // The whole client area as painted now (board, frame and label), for pictures of it.
    std::unique_ptr<ovxBitmap> renderClient();

    // The editor of page i, shown modally over the board; then the picture refresh and the new
    // preparation that its kind asks for. Nothing when the module has left its panel.
    void openEditorOf(int index);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void openComponentEditor(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    int selectedPage = -1;

private:
    // The module shown, while its panel still shows it.
    Sn_miscCoreAccess* liveModule() const;
    // The picture file of every page, its records read under the engine lock.
    std::vector<wxString> pictureFiles();
    void loadPicture(int index, const wxString& file);
    void composeBoard();
    void draw(wxDC& dc);
    template <typename tEDITOR, typename tSET> void runEditor(const wxString& caption, long style, tSET set);

    ovxModulePanel* m_pPanel = nullptr;
    Sn_miscCoreAccess* m_pModule = nullptr;
    wxBoxSizer* m_pBoardSizer = nullptr;
    std::vector<std::unique_ptr<ovxBitmap>> m_pictures;  // per page; null: missing from the skin
    std::vector<ovxTweakBoardItem> m_items;              // per page
    std::unique_ptr<ovxBitmap> m_pBoard;

    wxDECLARE_DYNAMIC_CLASS(tweakModuleBoard);
    wxDECLARE_EVENT_TABLE();
};
