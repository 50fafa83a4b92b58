/*
 * Shows a module's editable parts as clickable pictures on a painted circuit board and opens the
 * editor that belongs to the picture clicked. Create takes the module from its panel, and
 * CreateControls gathers the pages, some fixed and some added by the module, then loads their
 * pictures into lists that share the pages' index. The board picture is composed on first use and
 * kept until it is dropped; composing also places the items, so painting and hit testing both go
 * through it. The mouse handlers keep selectedPage, which draw and openComponentEditor read.
 * Records belong to the module, which can leave the panel while a dialog is open, so they are read
 * under the engine lock after liveModule has been asked. When an editor closes, the module may be
 * prepared anew and a speaker or microphone picture replaced.
 */
#include "tweakModuleBoard.h"

#include "TweakModuleCabinetBox.h"
#include "TweakModuleDB.h"
#include "TweakModuleFloat32.h"
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleGenfilter.h"
#include "TweakModuleIR.h"
#include "TweakModuleMiking.h"
#include "TweakModuleNFB.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModulePowerSupply.h"
#include "TweakModulePowerSupply35.h"
#include "TweakModuleSignalIO.h"
#include "TweakModuleSpeakers.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"
#include "TweakModuleTransient.h"
#include "TweakModuleTubeV2.h"

#include "Sn_miscCoreAccess.h"
#include "ovxBitmap.h"
#include "ovxGenericGUI.h"
#include "ovxModulePanel.h"
#include "ovxPaths.h"
#include "ovxTrace.h"
#include "ovxcTubeRecord.h"
#include "speaker_model.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/sizer.h>

namespace
{
const char* const kSource = "primitives/ovxModeling/editors/tweakModuleBoard";

// The board when its picture is missing from the skin: plain board green.
const wxColour kBareBoard(28, 74, 46);
// The dotted frame round the page under the pointer, drawn at paint time over the board and so not
// part of the composed picture.
const wxColour kFrameColour(127, 100, 90);
// The frame of a page without a picture; composeBoard draws it into the board picture itself, so
// it stays until the board is composed again.
const wxColour kPlaceholderColour(200, 190, 160);

// An empty name would give the folder itself, so loadPicture tests for an empty name before it
// asks for a path.
wxString skinPath(const wxString& file)
{
    return g_installationPath + "/skins/" + file;
}
}  // namespace

// The dynamic class macro needs the default constructor; a board made that way has no window until
// Create is called.
wxIMPLEMENT_DYNAMIC_CLASS(tweakModuleBoard, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(tweakModuleBoard, ovxTweakEditorDialog)
    EVT_CLOSE(tweakModuleBoard::OnCloseWindow)
    EVT_PAINT(tweakModuleBoard::OnPaint)
    EVT_ERASE_BACKGROUND(tweakModuleBoard::OnEraseBackground)
    EVT_LEFT_DOWN(tweakModuleBoard::openComponentEditor)
    EVT_MOTION(tweakModuleBoard::OnMotion)
    EVT_LEAVE_WINDOW(tweakModuleBoard::OnLeaveWindow)
    EVT_BUTTON(tweakModuleBoard::kDoneId, tweakModuleBoard::OnDoneClick)
wxEND_EVENT_TABLE()

tweakModuleBoard::tweakModuleBoard() = default;

// By the time this body runs the object is already a tweakModuleBoard, so the virtual
// CreateControls reached through Create is this class's own.
tweakModuleBoard::tweakModuleBoard(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                   const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// Defaulted here, where ovxBitmap is a complete type, because the owning pointers to the pictures
// need that to delete them.
tweakModuleBoard::~tweakModuleBoard() = default;

bool tweakModuleBoard::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                              const wxSize& size, long style)
{
    // No page is selected at first: draw and openComponentEditor take a negative index as none.
    selectedPage = -1;
    m_pBoardSizer = nullptr;
    m_pBoard.reset();
    // A parent that is not a module panel leaves both pointers null; liveModule then answers null,
    // so the module adds no pages and no editor opens.
    m_pPanel = dynamic_cast<ovxModulePanel*>(parent);
    m_pModule = m_pPanel ? m_pPanel->moduleCore() : nullptr;
    // The module must be bound before the base Create runs, because that call builds the controls
    // and CreateControls already reads the module through underModuleLock and liveModule.
    bindModule(m_pModule);
    // The board repaints itself whole from its composed picture.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const bool created = ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
    // The board is painted on the dialog's own window behind its controls, at the place its sizer
    // keeps for it: its controls stay on the dialog, never moved into a scrolled area.
    SetLayoutAdaptationMode(wxDIALOG_ADAPTATION_MODE_DISABLED);
    return created;
}

// Builds the sizers first, then the pages from left to right: the measuring pages and the input
// picture, the module's own pages, the output picture. The picture and item lists are sized only
// once the last page has been added, since they share the pages' index.
void tweakModuleBoard::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pBoardSizer = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pBoardSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    // An empty spacer of the board's size: no control stands there, it only reserves the area that
    // draw paints on the dialog's own window.
    m_pBoardSizer->Add(ovxTweakBoardLayout::kBoardWidth, ovxTweakBoardLayout::kBoardHeight, 0,
                       wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    buttons->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    addFrequencyResponse();
    addThdAnalysis();
    addOscilloscope();
    addTransient();
    addIR();
    addPicture("tweak_input.png", "", -1, -1);
    advanceColumn();
    // The count taken here tells whether the module added anything. It stays the same when the
    // module has no editable parts, when it has left, or when the lock helper did not run the
    // call; the column then gets the "No editable components..." picture instead of staying empty.
    const size_t before = pages().size();
    // The pages point into the module: it builds them under the engine lock, while its panel shows
    // it, so that a program change on another thread cannot take it away meanwhile.
    underModuleLock([this] {
        if (Sn_miscCoreAccess* module = liveModule())
            module->buildTweakPages(this);
    });
    if (pages().size() == before)
        addPicture("tweak_none.png", "No editable components...", -1, -1);
    advanceColumn();
    addPicture("tweak_output.png", "", -1, -1);

    const int count = static_cast<int>(pages().size());
    m_pictures.resize(count);
    m_items.resize(count);
    // The file names are collected in one go under the lock, and the images are then loaded from
    // disk without holding it.
    const std::vector<wxString> files = pictureFiles();
    for (int i = 0; i < count; ++i)
    {
        const ovxTweakPage& page = pages()[i];
        m_items[i].x = page.x;
        m_items[i].y = page.y;
        m_items[i].column = page.column;
        m_items[i].topRow = page.topRow;
        loadPicture(i, files[i]);
    }
    // Comes after the loop because the items get their widths and heights from loadPicture.
    ovxTweakBoardLayout::placeTopRow(m_items);
}

// The board lives on this function's stack and is destroyed as soon as its modal loop ends. The
// size given is only a start, as the base Create fits the window to its controls. The result of
// ShowModal is dropped, for both ways of closing end with the same code.
void tweakModuleBoard::run(ovxModulePanel* panel, const wxString& caption)
{
    ovxScopeTrace scope(kSource, __LINE__, "tweakModuleBoard::run");
    tweakModuleBoard board(panel, 10010, caption, wxDefaultPosition, wxSize(400, 300),
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    board.ShowModal();
}

// Only the function is registered; run makes a board of its own for each call, so no dialog has to
// exist beforehand.
void tweakModuleBoard::install()
{
    ovxGenericGUI::setTweakRunner(&tweakModuleBoard::run);
}

// An empty name stands for no picture and makes loadPicture set up a framed placeholder. Speaker
// and microphone names come from the module's record, so for those kinds the caller must hold the
// engine lock and know that the module is live. A stored speaker count of 3, for instance, plays
// one speaker and gives "tweak_speakers_1.png".
wxString tweakModuleBoard::pictureFileOf(const ovxTweakPage& page)
{
    if (page.kind == OVX_TWEAK_SPEAKERS)
        // The speakers the model plays: a stored count other than 2 or 4 plays one.
        return page.cabinetRecord
                   ? wxString::Format("tweak_speakers_%d.png", ovxSpeakerGeometry::speakerCount(*page.cabinetRecord))
                   : wxString();
    if (page.kind == OVX_TWEAK_MICROPHONE)
    {
        if (!page.microphoneRecord)
            return wxString();
        // The switch goes before the model: a microphone that is off shows the "none" picture
        // whatever model is stored, while one that is on with model 2 gives "tweak_mike_2.png".
        if (page.microphoneRecord->on.value == 0)
            return "tweak_mike_none.png";
        return wxString::Format("tweak_mike_%d.png", page.microphoneRecord->model.value);
    }
    return page.picture;
}

// The text draw puts under the selected page. Only the tube case reads a record, and for it the
// caller must hold the engine lock with the module live; the other cases use fixed text or the
// page's own caption.
wxString tweakModuleBoard::labelOf(const ovxTweakPage& page)
{
    switch (page.kind)
    {
    case OVX_TWEAK_FREQUENCY_RESPONSE:
        return "Frequency analysis";
    case OVX_TWEAK_THD_ANALYSIS:
        return "Harmonic Distortion analysis";
    case OVX_TWEAK_OSCILLOSCOPE:
        return "Oscilloscope analysis";
    case OVX_TWEAK_TRANSIENT:
        return "Transient analysis";
    case OVX_TWEAK_NFB:
        return "Negative feedback loop (NFB)";
    case OVX_TWEAK_IR:
        return "Save as Impulse Response (IR)";
    case OVX_TWEAK_TUBE:
    {
        // A tube page with caption "V1", a type named "12AX7" and its disabled switch on reads
        // "V1: 12AX7 (Disabled)". A type without a name adds nothing after the colon, and a page
        // without a record shows just "V1: ".
        wxString label = page.caption + ": ";
        if (page.tubeRecord)
        {
            if (const char* name = ovxcTubeTypeName(page.tubeRecord->tubeType))
                label += name;
            if (ovxcRecordSwitch::isOn(page.tubeRecord->disabled))
                label += " (Disabled)";
        }
        return label;
    }
    default:
        return page.caption;
    }
}

// Tells openEditorOf whether the module must be unprepared and prepared again once the editor of
// this kind has closed. Filter, dB and measuring pages fall to the default and close without it,
// and so does a new kind until it is listed here.
bool tweakModuleBoard::reprepares(int kind)
{
    switch (kind)
    {
    case OVX_TWEAK_TONESTACK:
    case OVX_TWEAK_TUBE:
    case OVX_TWEAK_NFB:
    case OVX_TWEAK_COEFFICIENT:
    case OVX_TWEAK_CABINET_BOX:
    case OVX_TWEAK_POWER_SUPPLY:
    case OVX_TWEAK_POWER_SUPPLY35:
    case OVX_TWEAK_SIGNAL_IO:
    case OVX_TWEAK_TRANSFORMER:
    case OVX_TWEAK_SPEAKERS:
    case OVX_TWEAK_MICROPHONE:
        return true;
    default:
        return false;
    }
}

// Compares pointers only, so it is fine to ask about a module that has already gone. The answer
// holds for as long as the engine lock is held; code that goes on to read records must ask inside
// the lock and not keep an earlier answer.
Sn_miscCoreAccess* tweakModuleBoard::liveModule() const
{
    if (!m_pModule)
        return nullptr;
    // A module leaves its panel before it goes: one the panel no longer shows is not touched.
    if (m_pPanel && m_pPanel->moduleCore() != m_pModule)
        return nullptr;
    return m_pModule;
}

// Gives one name per page, in page order. Names not filled in stay empty, and loadPicture turns
// those into placeholders.
std::vector<wxString> tweakModuleBoard::pictureFiles()
{
    // A speaker or microphone page's picture follows its record, which is the module's: read under
    // the engine lock, and not at all once the module has left (its pages show no picture then).
    std::vector<wxString> files(pages().size());
    underModuleLock([&] {
        const bool live = liveModule() != nullptr;
        for (size_t i = 0; i < files.size(); ++i)
            if (live || (pages()[i].kind != OVX_TWEAK_SPEAKERS && pages()[i].kind != OVX_TWEAK_MICROPHONE))
                files[i] = pictureFileOf(pages()[i]);
    });
    return files;
}

// Replaces the picture at index and updates the item's size to match. A board already composed
// still shows the old picture at the old place, so a caller that changes a picture later must also
// drop m_pBoard, as openEditorOf does.
void tweakModuleBoard::loadPicture(int index, const wxString& file)
{
    m_pictures[index].reset();
    if (!file.empty() && wxFileExists(skinPath(file)))
    {
        auto picture = std::make_unique<ovxBitmap>(skinPath(file), wxBITMAP_TYPE_ANY);
        // A file that exists but cannot be decoded, or has no area, is treated like a missing one,
        // so the item never gets a zero size from it.
        if (picture->isReady() && picture->GetWidth() > 0 && picture->GetHeight() > 0)
            m_pictures[index] = std::move(picture);
    }
    // A page whose picture is missing keeps a place of its own, framed, so it can still be clicked.
    const ovxBitmap* picture = m_pictures[index].get();
    m_items[index].width = picture ? picture->GetWidth() : kPlaceholderSize;
    m_items[index].height = picture ? picture->GetHeight() : kPlaceholderSize;
}

// Starts from a fresh background each time, because the pictures are blended into it and could not
// be taken out again. A missing or unreadable background is replaced by a plain fill, so m_pBoard
// is set when this returns.
void tweakModuleBoard::composeBoard()
{
    const wxString path = skinPath("circuitboard.jpg");
    if (wxFileExists(path))
    {
        m_pBoard = std::make_unique<ovxBitmap>(path, wxBITMAP_TYPE_ANY);
        if (!m_pBoard->isReady())
            m_pBoard.reset();
    }
    if (!m_pBoard)
    {
        m_pBoard = std::make_unique<ovxBitmap>(ovxTweakBoardLayout::kBoardWidth, ovxTweakBoardLayout::kBoardHeight);
        m_pBoard->fill(kBareBoard, true);
    }
    // The layout uses the real size of the background picture and the current item sizes, and must
    // come before the loop, which reads the positions it sets.
    ovxTweakBoardLayout::layoutColumns(m_items, m_pBoard->GetWidth(), m_pBoard->GetHeight());
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        const ovxTweakBoardItem& item = m_items[i];
        // An item's x and y are its centre. With x = 100 and width = 41 the left edge is 100 - 20
        // = 80, the half being rounded down.
        const int left = item.x - item.width / 2;
        const int top = item.y - item.height / 2;
        if (m_pictures[i])
            m_pBoard->alphaBlit(m_pictures[i].get(), left, top, 1.0f);
        else
            m_pBoard->drawFrame(wxRect(left, top, item.width, item.height), kPlaceholderColour);
    }
}

// The one way to the composed picture: it is built on first use, and resetting m_pBoard is enough
// to have it built again at the next paint or hit test.
ovxBitmap& tweakModuleBoard::board()
{
    if (!m_pBoard)
        composeBoard();
    return *m_pBoard;
}

int tweakModuleBoard::hitTest(int clientX, int clientY)
{
    // Called for its side effect: composing the board lays out the items, and without it a mouse
    // event that comes before the first paint would be tested against items not yet placed.
    board();
    return ovxTweakBoardLayout::hitTest(m_items, clientX, clientY);
}

// Paints in layers, the board first, then the frame of the selected page, then its label, so that
// the label covers whatever lies beneath. OnPaint and renderClient share it and clear the
// background themselves beforehand.
void tweakModuleBoard::draw(wxDC& dc)
{
    const wxPoint at = (m_pBoardSizer ? m_pBoardSizer->GetPosition() : wxPoint(0, 0)) +
                       wxPoint(ovxTweakBoardLayout::kClientOffset, ovxTweakBoardLayout::kClientOffset);
    dc.DrawBitmap(board().asWxBitmap(), at.x, at.y, false);
    if (selectedPage < 0 || selectedPage >= static_cast<int>(m_items.size()))
        return;
    const ovxTweakPage& page = pages()[selectedPage];
    const ovxTweakBoardItem& item = m_items[selectedPage];
    const int cx = item.x + ovxTweakBoardLayout::kClientOffset;
    const int cy = item.y + ovxTweakBoardLayout::kClientOffset;
    // Plain pictures open no editor, so they get no frame; they still show their caption if they
    // have one.
    if (page.kind != OVX_TWEAK_PICTURE)
    {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(kFrameColour, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(cx - item.width / 2, cy - item.height / 2, item.width, item.height);
    }
    // A tube page's label reads its record, which goes with the module: under the engine lock, while
    // the panel shows the module.
    wxString label = page.caption;
    // If the module has left, the label stays the page's own caption, a copy that does not depend
    // on the record.
    underModuleLock([&] {
        if (liveModule())
            label = labelOf(page);
    });
    // The input and output pictures have an empty caption and stop here, without an empty box
    // below them.
    if (label.empty())
        return;
    wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS));
    font.SetPixelSize(wxSize(0, 12));
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(label, &tw, &th);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    // The box leaves 5 pixels round the text and starts 6 below the item. For a text of 80 by 14
    // it is 90 by 24, from cx - 45, and the text starts at cx - 40, 11 below the item's lower
    // edge.
    dc.DrawRectangle(cx - 5 - tw / 2, cy + item.height / 2 + 6, tw + 10, th + 10);
    dc.DrawText(label, cx - tw / 2, cy + item.height / 2 + 11);
}

// Draws the client area into an image in memory, as OnPaint does on the screen, and hands the
// result to the caller.
std::unique_ptr<ovxBitmap> tweakModuleBoard::renderClient()
{
    const wxSize size = GetClientSize();
    // A bitmap needs at least one pixel each way, so an empty client area gives a 1 by 1 image.
    wxBitmap canvas(std::max(1, size.GetWidth()), std::max(1, size.GetHeight()), 24);
    {
        // The inner block ends the memory DC before the bitmap is converted: while a DC still has
        // the bitmap selected, its pixels may not be read reliably.
        wxMemoryDC dc(canvas);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        draw(dc);
    }
    return std::make_unique<ovxBitmap>(canvas.ConvertToImage());
}

void tweakModuleBoard::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    draw(dc);
}

void tweakModuleBoard::OnEraseBackground(wxEraseEvent& event)
{
    event.Skip();
}

void tweakModuleBoard::OnMotion(wxMouseEvent& event)
{
    const int hit = hitTest(event.GetX(), event.GetY());
    // Moves within the same page, or over bare board, stop here, so the dialog is repainted only
    // when the selection changes.
    if (hit == selectedPage)
        return;
    selectedPage = hit;
    // Erasing first is not needed, since OnPaint clears and redraws the whole window through a
    // buffer.
    Refresh(false);
}

// Once the pointer is outside, no more motion events arrive to clear the selection, so the frame
// and label are removed here.
void tweakModuleBoard::OnLeaveWindow(wxMouseEvent&)
{
    selectedPage = -1;
    Refresh(false);
}

void tweakModuleBoard::openComponentEditor(wxMouseEvent& event)
{
    // The selection is brought up to date from the click itself, as the pointer may have moved
    // without a motion event reaching the board, for example while an editor was open.
    OnMotion(event);
    if (selectedPage < 0)
        return;
    openEditorOf(selectedPage);
}

// Builds the editor on the stack, lets set hand over the records, and only then enters the modal
// loop, so the editor never runs without its data. The board is the editor's parent, which lets
// the editor's lock helpers find the module panel among its ancestors. The call returns when the
// editor is closed.
template <typename tEDITOR, typename tSET>
void tweakModuleBoard::runEditor(const wxString& caption, long style, tSET set)
{
    tEDITOR editor(this, wxID_ANY, caption, wxDefaultPosition, wxSize(400, 300), style);
    set(editor);
    editor.ShowModal();
}

// Opens the editor that fits the page's kind and waits for it to close, then checks again whether
// the module is still there before touching it. The kind decides which of the page's record
// pointers are used. An index out of range, a plain picture or a module that has left opens
// nothing.
void tweakModuleBoard::openEditorOf(int index)
{
    if (index < 0 || index >= static_cast<int>(pages().size()))
        return;
    // The page is copied: nothing an editor does to the board can move it under us.
    const ovxTweakPage page = pages()[index];
    Sn_miscCoreAccess* module = liveModule();
    if (!module || page.kind == OVX_TWEAK_PICTURE)
        return;
    constexpr long kResizable = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;
    constexpr long kMeasuring = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
    const wxString& caption = page.caption;
    switch (page.kind)
    {
    case OVX_TWEAK_GENFILTER_FLOAT:
    case OVX_TWEAK_GENFILTER_DOUBLE:
        runEditor<TweakModuleGenfilter>(caption, kResizable, [&](TweakModuleGenfilter& e) {
            e.setEngineLock(module);
            // One editor serves both sample types: the kind tells which filter pointer of the page
            // is meant, and the pointer's type selects the matching set.
            if (page.kind == OVX_TWEAK_GENFILTER_FLOAT)
                e.set(page.filterRecord, page.floatFilter, page.filterCount, page.lockFlags);
            else
                e.set(page.filterRecord, page.doubleFilter, page.filterCount, page.lockFlags);
        });
        break;
    case OVX_TWEAK_TONESTACK:
        runEditor<TweakModuleTonestack>(caption, kResizable,
                                        [&](TweakModuleTonestack& e) { e.set(page.tonestackRecord, module); });
        break;
    case OVX_TWEAK_NFB:
        runEditor<TweakModuleNFB>(caption, kResizable, [&](TweakModuleNFB& e) { e.set(page.feedback, module); });
        break;
    case OVX_TWEAK_COEFFICIENT:
        runEditor<TweakModuleFloat32>(caption, kResizable, [&](TweakModuleFloat32& e) {
            e.set(page.coefficient, page.liveCoefficient, page.low, page.high, page.taper, module);
        });
        break;
    case OVX_TWEAK_DB_FLOAT:
        runEditor<TweakModuleDB>(caption, kResizable, [&](TweakModuleDB& e) {
            e.set(page.level, page.gains, page.inverseGains, page.gainCount, module, page.levelGain);
        });
        break;
    case OVX_TWEAK_DB_DOUBLE:
        runEditor<TweakModuleDB>(caption, kResizable, [&](TweakModuleDB& e) {
            e.set(page.level, page.gainsD, page.inverseGainsD, page.gainCount, module, page.levelGain);
        });
        break;
    case OVX_TWEAK_TRANSFORMER:
        runEditor<TweakModuleTransformer>("Audio transformer", kResizable,
                                          [&](TweakModuleTransformer& e) { e.set(page.transformerRecord, module); });
        break;
    case OVX_TWEAK_POWER_SUPPLY:
        runEditor<TweakModulePowerSupply>("Power supply", kResizable,
                                          [&](TweakModulePowerSupply& e) { e.set(page.supplyRecord, module); });
        break;
    case OVX_TWEAK_POWER_SUPPLY35:
        runEditor<TweakModulePowerSupply35>("Power supply", wxDEFAULT_DIALOG_STYLE, [&](TweakModulePowerSupply35& e) {
            e.set(page.supply35Record, module);
        });
        break;
    case OVX_TWEAK_SIGNAL_IO:
        runEditor<TweakModuleSignalIO>("Input & Output shaping", kResizable, [&](TweakModuleSignalIO& e) {
            e.set(page.signalRecord, page.signalStage, module);
        });
        break;
    case OVX_TWEAK_CABINET_BOX:
        runEditor<TweakModuleCabinetBox>("Cabinet size", kResizable,
                                         [&](TweakModuleCabinetBox& e) { e.setStruct(page.cabinetRecord, module); });
        break;
    case OVX_TWEAK_SPEAKERS:
        runEditor<TweakModuleSpeakers>("Speakers", kResizable, [&](TweakModuleSpeakers& e) {
            e.setStruct(page.cabinetRecord, page.speakerType, module);
        });
        break;
    case OVX_TWEAK_MICROPHONE:
        runEditor<TweakModuleMiking>("Microphone", kResizable,
                                     [&](TweakModuleMiking& e) { e.setStruct(page.microphoneRecord, module); });
        break;
    case OVX_TWEAK_FREQUENCY_RESPONSE:
        runEditor<TweakModuleFrequencyResponse>("Frequency response", kMeasuring,
                                                [&](TweakModuleFrequencyResponse& e) { e.set(module); });
        break;
    case OVX_TWEAK_THD_ANALYSIS:
        runEditor<TweakModuleThdAnalysis>("Harmonic Distortion Analysis", kMeasuring,
                                          [&](TweakModuleThdAnalysis& e) { e.set(module); });
        break;
    case OVX_TWEAK_OSCILLOSCOPE:
        runEditor<TweakModuleOscilloscope>("Oscilloscope", kMeasuring,
                                           [&](TweakModuleOscilloscope& e) { e.set(module); });
        break;
    case OVX_TWEAK_TRANSIENT:
        runEditor<TweakModuleTransient>("Transient", kMeasuring, [&](TweakModuleTransient& e) { e.set(module); });
        break;
    case OVX_TWEAK_IR:
        runEditor<TweakModuleIR>("Save as IR...", wxDEFAULT_DIALOG_STYLE, [&](TweakModuleIR& e) { e.set(module); });
        break;
    case OVX_TWEAK_TUBE:
        ovxOpenTubeEditor(this, caption, page.tubeRecord, module, page.tube, 0);
        break;
    default:
        // A page kind this version does not know (from a newer module).
        trace(kSource, __LINE__, OVX_LOG_STATUS, "No editor for the page \"%s\" (kind %d) yet.",
              static_cast<const char*>(labelOf(page).utf8_str()), page.kind);
        // Leaves the function, not just the switch: with no editor run, there is nothing to
        // prepare or redraw.
        return;
    }
    // The editor ran a loop of its own: the module may have left meanwhile, records and all. From
    // the check to the new preparation the engine lock is held, so that it cannot leave in between.
    wxString picture;
    // Stays false when underModuleLock does not run the call, so a module that left counts as
    // absent on that path too.
    bool present = false;
    underModuleLock([&] {
        // module was not null when the editor opened, so a null answer from liveModule, like a
        // different module, gives false here.
        present = module == liveModule();
        if (!present)
            return;
        // The name is built from the record and so must be read under the lock; the image itself
        // is loaded after the lock is released.
        picture = pictureFileOf(page);
        if (reprepares(page.kind))
        {
            // Old preparation goes before the new one, both within the same hold of the lock, so
            // code that takes this lock never meets the module between the two. It happens even
            // when the editor was closed without a change.
            module->unprepare();
            module->prepare();
        }
    });
    if (present && (page.kind == OVX_TWEAK_SPEAKERS || page.kind == OVX_TWEAK_MICROPHONE))
    {
        loadPicture(index, picture);
        // A new picture can have another size, for instance after going from 2 speakers to 4, so
        // the board is dropped and the next paint lays out the columns and blends the pictures
        // afresh.
        m_pBoard.reset();
        Refresh(false);
    }
}

void tweakModuleBoard::OnCloseWindow(wxCloseEvent&)
{
    // The event is not skipped, so the toolkit's own close handling does not run; ending the modal
    // loop is enough, because run destroys the board when it returns.
    endEditing(0);
}

void tweakModuleBoard::OnDoneClick(wxCommandEvent&)
{
    // Same code as the close box: the editors have already worked on the module's records, so
    // there is nothing left here to accept or cancel.
    endEditing(0);
}
