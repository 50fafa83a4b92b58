/*
 * Plots the spectrum of a program probe divided by that of a reference probe, beside a simulator
 * curve, and designs up to three filters against their difference. Program probes and simulator
 * curves are added once the controls exist, because each one also appends an entry to a choice
 * box, and that entry's index is the index into the matching probe list. An update copies the
 * controls into the g_bode globals, designs the filters from them, filters and transforms the
 * samples and hands the resulting curves to the graph. The generated C++ texts are written from
 * the same globals. These outlive the dialog, and CreateControls puts them back into the controls
 * of the next one.
 */
#include "ovxMultipleBodePresenter.h"

#include "FFTReal.h"
#include "ovxCNumbers.h"
#include "ovxCrackers.h"
#include "ovxGraph.h"
#include "ovxMessage.h"
#include "ovxSlider.h"
#include "ovxSpiceExport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The settings of the run. CreateControls reads them, and designFilters and computeBodeDisplay
// write them on an update, so moving a slider changes none of them until then. The "Integrate!"
// checks have no global and start unticked in each new dialog.
bool g_bodeSmoothDisplay = false;
int g_bodeDisplayMode = 0;
// Entry indices of the three choice boxes, which computeBodeDisplay also uses as indices into
// m_probes and m_spiceProbes. They may be -1 (nothing selected) or lie beyond the probes of the
// present dialog, so they are checked against the list before use.
int g_bodeReferenceSelection = 0;
int g_bodeProbe1Selection = 0;
int g_bodeProbe2Selection = 0;
// The filter kind: the index of the selected entry in kFilterKinds, stored as a float. 0 is the
// placeholder entry, which designs nothing. Such small whole numbers are exact in a float, so
// designKind may compare them with ==.
float g_bodeFilter1Type = 0.0f, g_bodeFilter2Type = 0.0f, g_bodeFilter3Type = 0.0f;
float g_bodeFilter1Freq = 1000.0f, g_bodeFilter2Freq = 1000.0f, g_bodeFilter3Freq = 1000.0f;
// The coarse and the fine slider are kept apart so that both can be restored. The gain a filter
// gets is their sum: coarse -6 and fine 1.5 design a band gain of -4.5 dB.
float g_bodeFilter1CoarseDb = 0.0f, g_bodeFilter1FineDb = 0.0f;
float g_bodeFilter2CoarseDb = 0.0f, g_bodeFilter2FineDb = 0.0f;
float g_bodeFilter3CoarseDb = 0.0f, g_bodeFilter3FineDb = 0.0f;
float g_bodeFilter2Q = 0.7f;
float g_bodeCoarseGain = 0.0f;
float g_bodeFineGain = 0.0f;
// The rows of the generated tables, one for each click on "Enter". Closing the dialog does not
// clear them, so a later dialog appends to the same list until ovxResetBodeSettings empties it.
std::vector<BodeArrayEntry> g_bodeArrayEntries;

// Repeats the initial values of the definitions above; a new setting has to be added in both
// places. It touches the globals alone, so a dialog that is already open keeps its control
// positions, and its next update writes those back.
void ovxResetBodeSettings()
{
    g_bodeSmoothDisplay = false;
    g_bodeDisplayMode = 0;
    g_bodeReferenceSelection = g_bodeProbe1Selection = g_bodeProbe2Selection = 0;
    g_bodeFilter1Type = g_bodeFilter2Type = g_bodeFilter3Type = 0.0f;
    g_bodeFilter1Freq = g_bodeFilter2Freq = g_bodeFilter3Freq = 1000.0f;
    g_bodeFilter1CoarseDb = g_bodeFilter1FineDb = 0.0f;
    g_bodeFilter2CoarseDb = g_bodeFilter2FineDb = 0.0f;
    g_bodeFilter3CoarseDb = g_bodeFilter3FineDb = 0.0f;
    g_bodeFilter2Q = 0.7f;
    g_bodeCoarseGain = 0.0f;
    g_bodeFineGain = 0.0f;
    g_bodeArrayEntries.clear();
}

namespace
{
// The filter design sliders' rate when no program probe has given one.
constexpr float kFallbackRate = 44100.0f;
// Phase steps of pi in single precision, folded once a bin jumps by 0.65 of a step.
constexpr float kHalfTurn = 3.1415925f;
// 0.65 x pi. It has to stay above half a step: after one step down from just over 2.042 the
// difference is about -1.10, well inside the lower limit, so the second folding loop cannot undo
// what the first one did.
constexpr double kFoldThreshold = 2.042035126686096;
constexpr float kQuarterTurn = 1.5707963f;
// The transform's scale on both spectra before they are divided, and what stands for a zero.
constexpr float kSpectrumScale = 10000.0f;
// Compared and used after the scaling, so it stands for an unscaled magnitude of 1e-8. Where both
// magnitudes are not zero the scale cancels in the division and has no effect on the level.
constexpr float kZeroMagnitude = 0.0001f;

// The level of a magnitude ratio as the plot shows it: 8.656 ln r, floored; a ratio that is no
// number (a probe that went non-finite) shows at the floor too.
float shownLevel(float ratio)
{
    // A NaN fails the >= comparison and an infinite level fails isfinite, so both end at the
    // floor. The plot and the later differences therefore get a finite level for every bin.
    const float level = ovxLinearToDb(ratio);
    return level >= ovxMultipleBodePresenter::kShownFloorDb && std::isfinite(level)
               ? level
               : ovxMultipleBodePresenter::kShownFloorDb;
}

// Lowest and highest value of values[k] over the bins whose frequency lies in [low, high], the
// span added on both sides times spare; a range of no width is widened to one unit each way.
void rangeOver(const float* values, int n, float rate, int length, float low, float high, float spare, float& lo,
               float& hi)
{
    // The first accepted bin sets both limits, so the values lo and hi held on entry do not
    // matter.
    bool any = false;
    for (int k = 0; k < n; ++k)
    {
        // The frequency of bin k: at 48000 Hz and a length of 1024 the bins lie 46.875 Hz apart,
        // so with a low limit of 10 Hz bin 0 is left out and bin 1 is the first to count.
        const float f = static_cast<float>(k) * rate / static_cast<float>(length);
        if (f < low || f > high || !std::isfinite(values[k]))
            continue;
        lo = any ? std::min(lo, values[k]) : values[k];
        hi = any ? std::max(hi, values[k]) : values[k];
        any = true;
    }
    // No finite value in the band: the range becomes 0 to 0 here and -1 to 1 below.
    if (!any)
        lo = hi = 0.0f;
    // With spare 0.1, values from -20 to 0 have a span of 20 and give the range -22 to 2.
    const float span = hi - lo;
    lo -= spare * span;
    hi += spare * span;
    // Written as a negation so that a NaN would also end up here; for a flat curve at 3 the range
    // becomes 2 to 4.
    if (!(hi > lo))
    {
        lo -= 1.0f;
        hi += 1.0f;
    }
}

// The order is fixed: an entry's index is the kind number that designKind, runFilter,
// setupMethodName and the code texts test for. Filters 1 and 3 offer the first five entries,
// filter 2 all seven, so a kind added in the middle would change the meaning of all the numbers
// after it.
const char* const kFilterKinds[] = {"Select filter...", "Lowpass", "Highpass", "Lowshelf (m)", "Highshelf (m)",
                                    "EQ (2nd order)", "Lowpass (2nd order)"};

// kinds counts entries from the start of kFilterKinds, the placeholder included, and must not
// exceed the table's seven.
wxChoice* makeKindChoice(wxWindow* parent, int id, int kinds)
{
    wxArrayString items;
    for (int i = 0; i < kinds; ++i)
        items.Add(wxGetTranslation(kFilterKinds[i]));
    return new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, items, 0, wxDefaultValidator, "choice");
}

// A ticked filter is applied to the samples of probe 1 before the transform, so its effect shows
// in the level curve itself and it gets no curve of its own.
wxCheckBox* makeIntegrateCheck(wxWindow* parent, int id)
{
    auto* check = new wxCheckBox(parent, id, wxGetTranslation("Integrate!"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    check->SetToolTip(wxGetTranslation(
        "Instead of overlaying as a separate curve, apply the filter as it would be in the program."));
    return check;
}

wxStaticText* makeLabel(wxWindow* parent, const char* text, const wxSize& size = wxDefaultSize)
{
    return new wxStaticText(parent, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, size, 0, "staticText");
}

// A row of two sliders.
wxSizer* sliderRow(ovxSlider* left, ovxSlider* right)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(right, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return row;
}

// Selects entry index of a choice when the choice has it; otherwise leaves nothing selected.
void selectSaved(wxChoice* choice, int index)
{
    // A saved index may be -1 or may belong to an entry that is not appended yet; the box is then
    // left as it was.
    if (index >= 0 && index < static_cast<int>(choice->GetCount()))
        choice->SetSelection(index);
}

// Writes the coefficients for one kind. Kind 0 and -1 match no branch and leave the filter as the
// caller prepared it, which is why designFilters resets it first. Kinds 1 to 4 are run as
// first-order filters and 5 and 6 as biquads, a split runFilter has to make in the same way.
// gainDb is read for kinds 3 to 5 alone, q for 5 and 6 alone.
void designKind(ovxcGenfilter<double, 1>& filter, float kind, double rate, double frequency, double gainDb, double q)
{
    if (kind == 1.0f)
        filter.initLowPass(rate, frequency, 0.5);
    else if (kind == 2.0f)
        filter.initHighPass(rate, frequency, 0.5);
    else if (kind == 3.0f)
        filter.initLowShelfCentred(rate, frequency, gainDb, 0.5);
    else if (kind == 4.0f)
        filter.initHighShelfCentred(rate, frequency, gainDb, 0.5);
    else if (kind == 5.0f)
        filter.initEqualizer(rate, frequency, gainDb, q);
    else if (kind == 6.0f)
        filter.initLowPass(rate, frequency, q);
}

// The one-shot line of filter number (1 .. 3) for its kind; empty for a kind it does not offer.
wxString oneShotLine(int number, float kind, float frequency, float gainDb, float q)
{
    // The highest kind the filter's own choice box offers: 6 for filter 2 and 4 for the other two.
    const int kinds = number == 2 ? 6 : 4;
    if (!(kind >= 1.0f && kind <= static_cast<float>(kinds)))
        return {};
    const int k = static_cast<int>(kind);
    // The common start of the line; the cases add the arguments of their kind. Filter 1 as a low
    // shelf at 1000 Hz with 6 dB gives "FILTER1.setupLSm(getSampleRate(), 1000.0, 6.000);".
    const wxString target = wxString::Format("FILTER%d.%s(getSampleRate(), ", number,
                                             ovxMultipleBodePresenter::setupMethodName(k));
    switch (k)
    {
    case 1:
    case 2:
        return target + ovxFormatC("%.1f);\n", frequency);
    case 3:
    case 4:
        return target + ovxFormatC("%.1f, %.3f);\n", frequency, gainDb);
    case 5:
        return target + ovxFormatC("%.1f, %.3f, %.3f);\n", frequency, gainDb, q);
    default:
        return target + ovxFormatC("%.1f, %.3f);\n", frequency, q);
    }
}

// The set-up line of filter number that reads its tables at the control position.
wxString arraySetupLine(int number, int kind)
{
    // Closes each table look-up, so every argument reads getInterArrayValue(table,
    // fNormalizedPotValue). The table names freqN, dbN and qN built here must match those
    // arrayCode declares.
    const wxString at = ", fNormalizedPotValue)";
    wxString line = wxString::Format("FILTERNAME%d.%s(getSampleRate(), getInterArrayValue(freq%d", number,
                                     ovxMultipleBodePresenter::setupMethodName(kind), number) +
                    at;
    // Kinds 3 to 5 take a gain, 5 and 6 a Q. Kind 5 thus has both, in the order frequency, gain,
    // Q, and kind 6 has frequency and Q.
    if (kind >= 3 && kind <= 5)
        line += wxString::Format(", getInterArrayValue(db%d", number) + at;
    if (kind >= 5)
        line += wxString::Format(", getInterArrayValue(q%d", number) + at;
    return line + ");\n";
}
}  // namespace

// wxWidgets can create this class by its name through the default constructor, which makes no
// window yet: Create has to follow before the dialog can be used.
wxIMPLEMENT_DYNAMIC_CLASS(ovxMultipleBodePresenter, ovxTweakEditorDialog);

// No slider, choice box or check box has an entry here: their new values are read when "Update
// display!" is clicked. Events not listed go on to the table of ovxTweakEditorDialog.
wxBEGIN_EVENT_TABLE(ovxMultipleBodePresenter, ovxTweakEditorDialog)
    EVT_CLOSE(ovxMultipleBodePresenter::OnCloseWindow)
    EVT_BUTTON(ovxMultipleBodePresenter::kUpdateId, ovxMultipleBodePresenter::OnUpdateDisplayClick)
    EVT_RADIOBOX(ovxMultipleBodePresenter::kDisplayModeId, ovxMultipleBodePresenter::OnDisplayModeSelected)
    EVT_BUTTON(ovxMultipleBodePresenter::kEnterId, ovxMultipleBodePresenter::OnEnterClick)
wxEND_EVENT_TABLE()

ovxMultipleBodePresenter::ovxMultipleBodePresenter()
{
    Init();
}

ovxMultipleBodePresenter::ovxMultipleBodePresenter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                   const wxPoint& position, const wxSize& size, long style)
{
    // Init has to come before Create: run once the controls exist, it would clear the pointers to
    // them.
    Init();
    Create(parent, id, caption, position, size, style);
}

ovxMultipleBodePresenter::~ovxMultipleBodePresenter() = default;

// Sets the control pointers to null so that none is left undefined before CreateControls has
// filled it. The probe lists and the filters are not touched.
void ovxMultipleBodePresenter::Init()
{
    m_smoothCheck = nullptr;
    m_referenceChoice = m_probe1Choice = m_probe2Choice = nullptr;
    m_displayModeRadio = nullptr;
    m_designNotebook = nullptr;
    m_filter1TypeChoice = m_filter2TypeChoice = m_filter3TypeChoice = nullptr;
    m_filter1FreqSlider = m_filter2FreqSlider = m_filter3FreqSlider = nullptr;
    m_filter1IntegrateCheck = m_filter2IntegrateCheck = m_filter3IntegrateCheck = nullptr;
    m_filter1CoarseDbSlider = m_filter2CoarseDbSlider = m_filter3CoarseDbSlider = nullptr;
    m_filter1FineDbSlider = m_filter2FineDbSlider = m_filter3FineDbSlider = nullptr;
    m_filter2QSlider = nullptr;
    m_totalGainText = nullptr;
    m_coarseGainSlider = m_fineGainSlider = nullptr;
    m_oneShotCodeText = m_arrayCodeText = m_arrayPositionText = nullptr;
    m_graph = nullptr;
}

bool ovxMultipleBodePresenter::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                      const wxPoint& position, const wxSize& size, long style)
{
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

// Builds the controls from top to bottom and then loads the saved settings into them. Each control
// is created with a parent window, which destroys it, so the member pointers do not own what they
// point to. addProbe and loadSpiceFile use the choice boxes made here and must not run earlier.
void ovxMultipleBodePresenter::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* area = new wxBoxSizer(wxHORIZONTAL);
    top->Add(area, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    auto* column = new wxBoxSizer(wxVERTICAL);
    area->Add(column, 0, wxALIGN_CENTER_VERTICAL, 0);

    // The probe choices above their titles, and the update.
    auto* probes = new wxFlexGridSizer(2, 4, 0, 0);
    // The grid fills row by row, four cells each, so the order of the Add calls decides the
    // position: three titles and the smoothing check come first, then the three choice boxes and
    // the button below them.
    column->Add(probes, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    probes->Add(makeLabel(this, "Reference point"), 0, wxALIGN_CENTER, 0);
    probes->Add(makeLabel(this, "Probe 1 (program)"), 0, wxALIGN_CENTER, 0);
    auto* spiceTitle = makeLabel(this, "Probe 2 (LTSpice)");
    spiceTitle->SetToolTip(wxGetTranslation("The probe as reported by spice"));
    probes->Add(spiceTitle, 0, wxALIGN_CENTER, 0);
    m_smoothCheck = new wxCheckBox(this, kSmoothId, wxGetTranslation("Smooth display"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "check");
    probes->Add(m_smoothCheck, 0, wxALIGN_CENTER | wxALL, 5);
    auto makeChoice = [this](int id) {
        return new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, "choice");
    };
    m_referenceChoice = makeChoice(kReferenceChoiceId);
    probes->Add(m_referenceChoice, 0, wxALIGN_CENTER | wxRIGHT, 5);
    m_probe1Choice = makeChoice(kProbe1ChoiceId);
    probes->Add(m_probe1Choice, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, 5);
    m_probe2Choice = makeChoice(kProbe2ChoiceId);
    probes->Add(m_probe2Choice, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, 5);
    auto* update = new wxButton(this, kUpdateId, wxGetTranslation("Update display!"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    update->SetFont(wxFont(9, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Tahoma"));
    probes->Add(update, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, 5);

    auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(modeRow, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // The index of an entry is the display mode that computeBodeDisplay compares with kRatio and
    // kFilterDesign, so the order of the texts and those constants must agree.
    const wxString modes[] = {wxGetTranslation("Probe 1 + Probe 2"), wxGetTranslation("Probe 1 / Probe 2"),
                              wxGetTranslation("Probe 2 / Probe 1 (Filter design)")};
    m_displayModeRadio = new wxRadioBox(this, kDisplayModeId, wxGetTranslation("Display mode"), wxDefaultPosition,
                                        wxDefaultSize, 3, modes, 1, wxRA_SPECIFY_ROWS, wxDefaultValidator, "radioBox");
    m_displayModeRadio->SetSelection(0);
    modeRow->Add(m_displayModeRadio, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* group = new wxStaticBox(this, wxID_ANY, wxGetTranslation("Error analysis and filter design"),
                                  wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* design = new wxStaticBoxSizer(group, wxVERTICAL);
    column->Add(design, 0, 0, 0);
    design->Add(new wxBoxSizer(wxHORIZONTAL), 0, 0, 0);
    // The notebook's parent is the static box and not the dialog, as the controls inside a
    // wxStaticBoxSizer should be children of its box.
    m_designNotebook = new wxNotebook(group, kNotebookId, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    design->Add(m_designNotebook, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto addPage = [this](int id, const char* title, long style) {
        auto* panel = new wxPanel(m_designNotebook, id, wxDefaultPosition, wxDefaultSize, style, "panel");
        panel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
        m_designNotebook->AddPage(panel, wxGetTranslation(title), false);
        return panel;
    };
    // The rows every filter page starts with: its kind and its frequency, then "Integrate!" and
    // the band gain in a coarse and a fine slider. The controls go into the members given.
    struct FilterPage
    {
        // The pages fill this struct by position, so the order of the fields must match the braces
        // of all three filterPage calls. Six of the fields are plain ints: swapping two of them
        // would still compile and give controls the wrong ids.
        int page, kindsId, frequencyId, integrateId, coarseDbId, fineDbId;
        const char* title;
        int kinds;
        const char* coarseLabel;
        float coarseHigh;
        // References to the dialog's own member pointers: filterPage stores the new controls
        // straight into the members, where designFilters finds them.
        wxChoice*& kindsChoice;
        ovxSlider*& frequency;
        wxCheckBox*& integrate;
        ovxSlider*& coarseDb;
        ovxSlider*& fineDb;
    };
    auto filterPage = [&](const FilterPage& f) {
        wxPanel* panel = addPage(f.page, f.title, wxTAB_TRAVERSAL);
        // Two columns and as many rows as are added, so a page can put further rows below the
        // common ones.
        auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
        panel->GetSizer()->Add(grid, 0, wxEXPAND | wxALL, 5);
        f.kindsChoice = makeKindChoice(panel, f.kindsId, f.kinds);
        f.kindsChoice->SetSelection(0);
        f.frequency = ovxMakeTweakSlider(panel, wxSize(500, -1),
                                         {f.frequencyId, "Frequency", 5.0f, 20000.0f, "%.02fHz", 6.0f});
        f.integrate = makeIntegrateCheck(panel, f.integrateId);
        f.coarseDb = ovxMakeTweakSlider(panel, wxSize(150, -1),
                                        {f.coarseDbId, f.coarseLabel, -32.0f, f.coarseHigh, "%.02fdB"});
        f.fineDb = ovxMakeTweakSlider(panel, wxSize(350, -1), {f.fineDbId, "Fine dB", -12.0f, 12.0f, "%.02fdB"});
        grid->Add(f.kindsChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        grid->Add(f.frequency, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        grid->Add(f.integrate, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        grid->Add(sliderRow(f.coarseDb, f.fineDb));
        // The panel and its grid go back to the caller, which adds the extra row of filter 1 or 2;
        // filter 3 has none and ignores them.
        return std::make_pair(panel, grid);
    };

    const auto [page1, grid1] = filterPage({kFilter1PageId, kFilter1TypeId, kFilter1FreqId, kFilter1IntegrateId,
                                            kFilter1CoarseDbId, kFilter1FineDbId, "Filter 1", 5, "Coarse dB", 18.0f,
                                            m_filter1TypeChoice, m_filter1FreqSlider, m_filter1IntegrateCheck,
                                            m_filter1CoarseDbSlider, m_filter1FineDbSlider});
    // Only a title for now: designFilters replaces it with the sum of the two gain sliders and
    // widens the label to fit.
    m_totalGainText = makeLabel(page1, "Total gain", wxSize(100, -1));
    m_coarseGainSlider = ovxMakeTweakSlider(page1, wxSize(150, -1),
                                            {kCoarseGainId, "Coarse gain", -40.0f, 6.0f, "%.02f"});
    m_fineGainSlider = ovxMakeTweakSlider(page1, wxSize(350, -1),
                                          {kFineGainId, "Fine gain of filter...", -16.0f, 0.0f, "%.02fdB"});
    grid1->Add(m_totalGainText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid1->Add(sliderRow(m_coarseGainSlider, m_fineGainSlider));

    // Filter 2 alone has the second-order kinds, their Q and a band gain up to +20 dB.
    const auto [page2, grid2] = filterPage({kFilter2PageId, kFilter2TypeId, kFilter2FreqId, kFilter2IntegrateId,
                                            kFilter2CoarseDbId, kFilter2FineDbId, "Filter 2", 7, "dB", 20.0f,
                                            m_filter2TypeChoice, m_filter2FreqSlider, m_filter2IntegrateCheck,
                                            m_filter2CoarseDbSlider, m_filter2FineDbSlider});
    m_filter2QSlider = ovxMakeTweakSlider(page2, wxSize(500, -1),
                                          {kFilter2QId, "Q (for EQ, LP only)", 0.01f, 10.0f, "%.02f", 6.0f});
    // An empty cell in the first column, so that the Q slider lines up with the other sliders in
    // the second.
    grid2->Add(5, 5);
    grid2->Add(m_filter2QSlider, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    filterPage({kFilter3PageId, kFilter3TypeId, kFilter3FreqId, kFilter3IntegrateId, kFilter3CoarseDbId,
                kFilter3FineDbId, "Filter 3", 5, "Coarse dB", 18.0f, m_filter3TypeChoice, m_filter3FreqSlider,
                m_filter3IntegrateCheck, m_filter3CoarseDbSlider, m_filter3FineDbSlider});

    auto codeText = [](wxWindow* page, int id, int width) {
        return new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1),
                              wxTE_MULTILINE | wxTE_READONLY | wxNO_BORDER, wxDefaultValidator, "text");
    };
    wxPanel* oneShotPage = addPage(kOneShotPageId, "One-shot C++ code...", wxTAB_TRAVERSAL | wxSUNKEN_BORDER);
    m_oneShotCodeText = codeText(oneShotPage, kOneShotTextId, 500);
    oneShotPage->GetSizer()->Add(m_oneShotCodeText, 0, wxEXPAND | wxALL, 5);

    wxPanel* arrayPage = addPage(kArrayPageId, "Dynamic array C++ code...", wxTAB_TRAVERSAL);
    m_arrayCodeText = codeText(arrayPage, kArrayTextId, 400);
    arrayPage->GetSizer()->Add(m_arrayCodeText, 0, wxEXPAND | wxALL, 5);
    auto* entry = new wxFlexGridSizer(0, 2, 0, 0);
    arrayPage->GetSizer()->Add(entry, 0, wxALIGN_CENTER_VERTICAL, 0);
    entry->Add(makeLabel(arrayPage, "Array position"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    entry->Add(5, 5);
    m_arrayPositionText = new wxTextCtrl(arrayPage, kArrayPositionId, wxEmptyString, wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, "text");
    m_arrayPositionText->SetToolTip(wxGetTranslation("For example 0.25, 0.75 etc..."));
    entry->Add(m_arrayPositionText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    entry->Add(new wxButton(arrayPage, kEnterId, wxGetTranslation("Enter"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button"),
               0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_graph = ovxMakeMeasureGraph(this, kGraphId, wxSize(800, 400));
    m_graph->setAlinearityX(8.0f, 0);
    top->Add(m_graph, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // The run's settings back into the controls.
    m_smoothCheck->SetValue(g_bodeSmoothDisplay);
    // An index outside the three modes would not be a valid selection; the box then keeps the
    // first mode, set when it was made.
    if (g_bodeDisplayMode >= 0 && g_bodeDisplayMode < 3)
        m_displayModeRadio->SetSelection(g_bodeDisplayMode);
    // The design pages can be used in filter-design mode alone, the same rule showDisplayMode
    // applies when the mode changes. The controls keep their values while disabled, and an update
    // still reads them.
    m_designNotebook->Enable(g_bodeDisplayMode == kFilterDesign);
    m_filter1FreqSlider->setValue(g_bodeFilter1Freq);
    m_filter2FreqSlider->setValue(g_bodeFilter2Freq);
    m_filter3FreqSlider->setValue(g_bodeFilter3Freq);
    m_filter1CoarseDbSlider->setValue(g_bodeFilter1CoarseDb);
    m_filter1FineDbSlider->setValue(g_bodeFilter1FineDb);
    m_filter2CoarseDbSlider->setValue(g_bodeFilter2CoarseDb);
    m_filter2FineDbSlider->setValue(g_bodeFilter2FineDb);
    m_filter3CoarseDbSlider->setValue(g_bodeFilter3CoarseDb);
    m_filter3FineDbSlider->setValue(g_bodeFilter3FineDb);
    m_filter2QSlider->setValue(g_bodeFilter2Q);
    m_coarseGainSlider->setValue(g_bodeCoarseGain);
    m_fineGainSlider->setValue(g_bodeFineGain);
    // The filter kinds have all their entries by now and can be restored here. The probe boxes are
    // still empty, so addProbe and loadSpiceFile restore their selections as the entries arrive.
    selectSaved(m_filter1TypeChoice, static_cast<int>(g_bodeFilter1Type));
    selectSaved(m_filter2TypeChoice, static_cast<int>(g_bodeFilter2Type));
    selectSaved(m_filter3TypeChoice, static_cast<int>(g_bodeFilter3Type));
}

// Stores a copy of the samples, so the caller's buffer is not needed afterwards. The list and both
// choice boxes grow together, which keeps entry index and probe index the same.
void ovxMultipleBodePresenter::addProbe(const double* samples, int count, float sampleRate, const wxString& name,
                                        const wxString& unit, float maxFrequency)
{
    count = std::max(count, 0);
    // One rate and one length serve the whole dialog, and the last probe added sets them. Probes
    // added to the same dialog therefore need the same sample rate, or the frequency axis is wrong
    // for the earlier ones.
    m_sampleRate = sampleRate;
    m_probeLength = count;
    auto probe = std::make_unique<BodeProbe>();
    probe->values.reallocate(count);
    if (samples && count > 0)
        std::copy(samples, samples + count, probe->values.data);
    probe->name = name;
    probe->unit = unit;
    probe->maxFrequency = maxFrequency;
    m_probes.push_back(std::move(probe));
    m_referenceChoice->Append(name);
    m_probe1Choice->Append(name);
    // Tried again after each probe: a saved index of 2 cannot be selected until the third probe
    // has been appended.
    selectSaved(m_referenceChoice, g_bodeReferenceSelection);
    selectSaved(m_probe1Choice, g_bodeProbe1Selection);
}

void ovxMultipleBodePresenter::addProbe(const float* samples, int count, float sampleRate, const wxString& name,
                                        const wxString& unit, float maxFrequency)
{
    // Widens the samples to double and passes them to the other overload, which makes its own copy
    // before this buffer goes. The 32 extra elements keep the buffer from having size zero for an
    // empty probe.
    ovxcSampleBuffer<double> copy(std::max(count, 0) + 32);
    if (samples)
        for (int i = 0; i < count; ++i)
            copy[i] = samples[i];
    addProbe(copy.data, count, sampleRate, name, unit, maxFrequency);
}

// Adds every curve of one file to probe 2's list; a second file adds its curves after those of the
// first. Each failure ends in a message, and the lists are then unchanged.
void ovxMultipleBodePresenter::loadSpiceFile(const wxString& path)
{
    const ovxSpiceExport file = ovxReadSpiceExport(path);
    const wxString shortName = wxFileName(path).GetFullName();
    // Asked before the test for missing curves, so a file refused for its size gets this
    // explanation and not the message that nothing could be read.
    if (file.tooLarge)
    {
        // The buffer utf8_str returns lives until the end of the full expression, so the pointer
        // stays valid for the whole call; kept in a variable for later, it would dangle.
        ovxMessage(wxOK | wxICON_ERROR, "%s is larger than 64 MiB and was not read: no simulator export is that large.",
                   static_cast<const char*>(shortName.utf8_str()));
        return;
    }
    if (file.curves.empty())
    {
        ovxMessage(wxOK | wxICON_ERROR, "No simulator curve could be read from %s (%d lines skipped).",
                   static_cast<const char*>(shortName.utf8_str()), file.skippedLines);
        return;
    }
    for (const ovxSpiceCurve& curve : file.curves)
    {
        // Each curve keeps all of its points, however many a step holds.
        const int count = static_cast<int>(curve.frequencies.size());
        auto probe = std::make_unique<SpiceProbe>();
        // Room for at least 2000 points, whatever the curve holds. The number of valid points is
        // in count, and readers have to stop there and not at the size of the buffer.
        probe->frequencies.reallocate(std::max(count, 2000));
        probe->magnitudesDb.reallocate(std::max(count, 2000));
        std::copy(curve.frequencies.begin(), curve.frequencies.end(), probe->frequencies.data);
        std::copy(curve.magnitudesDb.begin(), curve.magnitudesDb.end(), probe->magnitudesDb.data);
        probe->count = count;
        probe->name = curve.name;
        m_spiceProbes.push_back(std::move(probe));
        // Appended in step with m_spiceProbes, so the entry chosen in the box is the index of its
        // curve.
        m_probe2Choice->Append(curve.name);
        selectSaved(m_probe2Choice, g_bodeProbe2Selection);
    }
    // Skipped lines do not discard the file: the curves that were read are already in the list
    // when this message appears.
    if (file.skippedLines > 0)
        ovxMessage(wxOK | wxICON_ERROR, "%d lines of %s could not be read and were skipped.", file.skippedLines,
                   static_cast<const char*>(shortName.utf8_str()));
}

// Drops the program probes alone; the simulator curves and the entries in the choice boxes stay.
// An update after this finds an empty list and returns before it reads a probe.
void ovxMultipleBodePresenter::releaseProbes()
{
    m_probes.clear();
}

// The angle of a / b between -pi/2 and pi/2. The quotient loses the quadrant: (1, 1) and (-1, -1)
// both give pi/4, so phases are known up to multiples of pi only. For b = 0, where the division
// has no use, the sign of a decides, and a = 0 counts as positive.
float ovxMultipleBodePresenter::principalAngle(float a, float b)
{
    if (b == 0.0f)
        return a >= 0.0f ? kQuarterTurn : -kQuarterTurn;
    return std::atan(a / b);
}

// The phase of the first value minus that of the second, moved by steps of pi until it lies near
// previous, the result for the bin below. Angles of 1.4 and -1.2 give 2.6; with previous = 0.2 the
// jump of 2.4 exceeds 2.042, so one step is taken off and -0.54 is returned.
float ovxMultipleBodePresenter::phaseDifference(float im1, float re1, float im2, float re2, float previous)
{
    float d = principalAngle(im1, re1) - principalAngle(im2, re2);
    // A step that no longer changes d (a value far beyond any phase) ends the folding.
    while (static_cast<double>(d) - previous > kFoldThreshold)
    {
        const float next = d - kHalfTurn;
        if (next == d)
            break;
        d = next;
    }
    while (static_cast<double>(d) - previous < -kFoldThreshold)
    {
        const float next = d + kHalfTurn;
        if (next == d)
            break;
        d = next;
    }
    return d;
}

// The method names written into the generated code. Kinds 1 and 6 share setupLP and differ in
// their arguments, since 6 also passes a Q. Both callers let through kinds of their filter only,
// so the default text does not reach the output.
wxString ovxMultipleBodePresenter::setupMethodName(int kind)
{
    switch (kind)
    {
    case 1:
    case 6:
        return "setupLP";
    case 2:
        return "setupHP";
    case 3:
        return "setupLSm";
    case 4:
        return "setupHSm";
    case 5:
        return "setupEQ";
    default:
        return "ERROR!";
    }
}

// Takes the design controls into the globals, sets up the three filters from them and rewrites the
// one-shot code. computeBodeDisplay calls it on each update before running a filter, and depends
// on the cleared histories it leaves.
void ovxMultipleBodePresenter::designFilters()
{
    const double rate = m_sampleRate > 0.0f ? m_sampleRate : kFallbackRate;
    // Both steps are needed: without the defaults, a filter set back to the placeholder would keep
    // its last design, and without the cleared history the tail of the previous update would run
    // into the next one.
    auto reset = [](ovxcGenfilter<double, 1>& filter) {
        filter.setDefaults(false);
        filter.clearHistory();
    };

    reset(m_filter1);
    g_bodeFilter1Type = static_cast<float>(m_filter1TypeChoice->GetSelection());
    g_bodeFilter1Freq = m_filter1FreqSlider->getValue();
    g_bodeFilter1FineDb = m_filter1FineDbSlider->getValue();
    g_bodeFilter1CoarseDb = m_filter1CoarseDbSlider->getValue();
    g_bodeFineGain = m_fineGainSlider->getValue();
    g_bodeCoarseGain = m_coarseGainSlider->getValue();
    // The gain is the sum of both sliders. The last argument is a Q, which the kinds filter 1
    // offers do not read.
    designKind(m_filter1, g_bodeFilter1Type, rate, g_bodeFilter1Freq, g_bodeFilter1FineDb + g_bodeFilter1CoarseDb, 0.5);
    const float totalGain = g_bodeCoarseGain + g_bodeFineGain;
    m_filter1.setLevelDb(totalGain);
    m_totalGainText->SetLabel(wxString::Format("Total gain: %.3fdB", totalGain));
    // The read-out is wider than its title: the label grows to show it whole.
    m_totalGainText->SetMinSize(wxSize(std::max(100, m_totalGainText->GetBestSize().x), -1));
    // The new minimum width takes effect only when the page's sizer runs again.
    m_totalGainText->GetParent()->Layout();

    reset(m_filter2);
    g_bodeFilter2Type = static_cast<float>(m_filter2TypeChoice->GetSelection());
    g_bodeFilter2Freq = m_filter2FreqSlider->getValue();
    g_bodeFilter2Q = m_filter2QSlider->getValue();
    g_bodeFilter2FineDb = m_filter2FineDbSlider->getValue();
    g_bodeFilter2CoarseDb = m_filter2CoarseDbSlider->getValue();
    designKind(m_filter2, g_bodeFilter2Type, rate, g_bodeFilter2Freq, g_bodeFilter2FineDb + g_bodeFilter2CoarseDb,
               g_bodeFilter2Q);

    reset(m_filter3);
    g_bodeFilter3Type = static_cast<float>(m_filter3TypeChoice->GetSelection());
    g_bodeFilter3Freq = m_filter3FreqSlider->getValue();
    g_bodeFilter3FineDb = m_filter3FineDbSlider->getValue();
    g_bodeFilter3CoarseDb = m_filter3CoarseDbSlider->getValue();
    if (g_bodeFilter3Type <= 4.0f)
        designKind(m_filter3, g_bodeFilter3Type, rate, g_bodeFilter3Freq, g_bodeFilter3FineDb + g_bodeFilter3CoarseDb,
                   0.5);

    // Last, because the text is written from the globals of all three filters, which are up to
    // date only now.
    m_oneShotCodeText->SetValue(oneShotCode());
}

// One line for each filter that has a kind, in the order 1, 2, 3, and after the set-up of filter 1
// a line for the total gain. With all three at the placeholder the text is empty.
wxString ovxMultipleBodePresenter::oneShotCode()
{
    wxString text = oneShotLine(1, g_bodeFilter1Type, g_bodeFilter1Freq, g_bodeFilter1FineDb + g_bodeFilter1CoarseDb,
                                0.0f);
    if (g_bodeFilter1Type > 0.0f)
        text += ovxFormatC("FILTER1.setGainDB(%.3f);\n", g_bodeCoarseGain + g_bodeFineGain);
    text += oneShotLine(2, g_bodeFilter2Type, g_bodeFilter2Freq, g_bodeFilter2FineDb + g_bodeFilter2CoarseDb,
                        g_bodeFilter2Q);
    text += oneShotLine(3, g_bodeFilter3Type, g_bodeFilter3Freq, g_bodeFilter3FineDb + g_bodeFilter3CoarseDb, 0.0f);
    return text;
}

// Adds a table row for the typed position and rewrites the array code. The filter values come from
// the globals, as the last update left them, so sliders moved since then do not count until
// "Update display!" is clicked.
void ovxMultipleBodePresenter::addArrayEntry()
{
    BodeArrayEntry entry;
    // The position as typed: with a '.', or with the decimal comma the sliders beside it show
    // where the user's locale writes one.
    const wxString typedText = m_arrayPositionText->GetValue();
    const wxScopedCharBuffer typed = typedText.utf8_str();   // lives as long as the string
    // A number no table holds (not a number, an infinity, one too large for a double) is none.
    const double position = ovxStrtodTyped(typed.data(), nullptr);
    entry.position = std::isfinite(position) ? position : 0.0;
    entry.frequency[0] = g_bodeFilter1Freq;
    entry.frequency[1] = g_bodeFilter2Freq;
    entry.frequency[2] = g_bodeFilter3Freq;
    entry.gainDb[0] = g_bodeFilter1FineDb + g_bodeFilter1CoarseDb;
    entry.gainDb[1] = g_bodeFilter2FineDb + g_bodeFilter2CoarseDb;
    entry.gainDb[2] = g_bodeFilter3FineDb + g_bodeFilter3CoarseDb;
    // Q is stored for filter 2 and the total gain for filter 1 alone: arrayCode writes the tables
    // q2 and tg1 and none for the other filters.
    entry.q[1] = g_bodeFilter2Q;
    entry.kind[0] = static_cast<std::int32_t>(g_bodeFilter1Type);
    entry.kind[1] = static_cast<std::int32_t>(g_bodeFilter2Type);
    entry.kind[2] = static_cast<std::int32_t>(g_bodeFilter3Type);
    entry.totalGain[0] = g_bodeCoarseGain + g_bodeFineGain;
    g_bodeArrayEntries.push_back(entry);
    buildArrayCode();
}

void ovxMultipleBodePresenter::buildArrayCode()
{
    m_arrayCodeText->SetValue(arrayCode());
}

// Writes one table of {position, value} pairs, in the order the entries were made. parameter picks
// the value: 0 frequency, 1 band gain, 2 total gain, 3 Q. Entries at 0.25 and 0.75 with 500 and
// 2000 Hz give "static iARRAY freq1[] = { {0.250, 500.000}, {0.750, 2000.000} };".
wxString ovxMultipleBodePresenter::arrayDeclaration(const wxString& arrayName, int parameter, int filterIndex)
{
    wxString text = "static iARRAY " + arrayName + "[] = {";
    // Keeps the index inside the three-element arrays of an entry.
    const int f = std::clamp(filterIndex, 0, 2);
    for (size_t i = 0; i < g_bodeArrayEntries.size(); ++i)
    {
        const BodeArrayEntry& e = g_bodeArrayEntries[i];
        float value = 0.0f;
        switch (parameter)
        {
        case 0:
            value = e.frequency[f];
            break;
        case 1:
            value = e.gainDb[f];
            break;
        case 2:
            value = e.totalGain[f];
            break;
        case 3:
            value = e.q[f];
            break;
        default:
            break;
        }
        text += ovxFormatC(" {%.3f, %.3f}", e.position, value);
        // A comma after each pair but the last.
        if (i + 1 < g_bodeArrayEntries.size())
            text += ",";
    }
    return text + " };\n";
}

// For each filter it writes the tables first and then the set-up line that reads them, so that the
// names are declared before their use. A filter whose kind in the first entry is the placeholder
// is left out, whatever later entries hold for it.
wxString ovxMultipleBodePresenter::arrayCode()
{
    wxString text;
    if (g_bodeArrayEntries.empty())
        return text;
    // The first entry's kinds choose the tables and lines; every entry gives its values to them.
    const BodeArrayEntry& first = g_bodeArrayEntries.front();
    const int kind1 = first.kind[0], kind2 = first.kind[1], kind3 = first.kind[2];
    if (kind1 >= 1 && kind1 <= 4)
    {
        text += arrayDeclaration("freq1", 0, 0);
        // Low and high shelf are the kinds of this filter that take a band gain.
        if (kind1 >= 3)
            text += arrayDeclaration("db1", 1, 0);
        text += arrayDeclaration("tg1", 2, 0);
        text += "\n" + arraySetupLine(1, kind1);
        text += "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n\n";
    }
    if (kind2 >= 1 && kind2 <= 6)
    {
        text += arrayDeclaration("freq2", 0, 1);
        if (kind2 >= 3)
            text += arrayDeclaration("db2", 1, 1);
        // The EQ and the second-order lowpass read a Q.
        if (kind2 >= 5)
            text += arrayDeclaration("q2", 3, 1);
        text += "\n" + arraySetupLine(2, kind2) + "\n";
    }
    if (kind3 >= 1 && kind3 <= 4)
    {
        text += arrayDeclaration("freq3", 0, 2);
        if (kind3 >= 3)
            text += arrayDeclaration("db3", 1, 2);
        text += "\n" + arraySetupLine(3, kind3) + "\n";
    }
    return text;
}

// Passes one sample through filter index (0 to 2) and moves its history on, so samples have to
// come in time order. Filter 2 runs as a biquad for kinds 5 and 6, the two designKind sets up with
// the chosen Q; the rest run as first-order filters.
double ovxMultipleBodePresenter::runFilter(int index, double x)
{
    switch (index)
    {
    case 0:
        return m_filter1.processFirstOrder(x, 0);
    case 1:
        return g_bodeFilter2Type >= 5.0f ? m_filter2.processBiquad(x, 0) : m_filter2.processFirstOrder(x, 0);
    default:
        return m_filter3.processFirstOrder(x, 0);
    }
}

// The whole update. The controls are saved and the filters designed before the probes are checked,
// so the settings and the one-shot code are current even when there is nothing to plot and the
// graph stays as it was.
void ovxMultipleBodePresenter::computeBodeDisplay()
{
    g_bodeProbe2Selection = m_probe2Choice->GetSelection();
    g_bodeReferenceSelection = m_referenceChoice->GetSelection();
    g_bodeProbe1Selection = m_probe1Choice->GetSelection();
    g_bodeSmoothDisplay = m_smoothCheck->GetValue();
    designFilters();
    // Read in every display mode: a filter ticked in filter-design mode goes on shaping probe 1
    // after a change to another mode.
    const bool integrated[3] = {m_filter1IntegrateCheck->GetValue(), m_filter2IntegrateCheck->GetValue(),
                                m_filter3IntegrateCheck->GetValue()};
    const int mode = m_displayModeRadio->GetSelection();
    g_bodeDisplayMode = mode;
    const bool filterMode = mode == kFilterDesign;

    // Both program curves must exist; the plot reads the longest power of two both of them hold.
    const int probeCount = static_cast<int>(m_probes.size());
    if (g_bodeReferenceSelection < 0 || g_bodeReferenceSelection >= probeCount || g_bodeProbe1Selection < 0 ||
        g_bodeProbe1Selection >= probeCount)
        return;
    const BodeProbe& probe1 = *m_probes[g_bodeProbe1Selection];
    const BodeProbe& reference = *m_probes[g_bodeReferenceSelection];
    // m_probeLength belongs to the last probe added, and the chosen ones may be shorter, so their
    // own buffers limit the length as well.
    const int available = std::min({m_probeLength, probe1.values.capacity, reference.values.capacity});
    int length = 1;
    // Doubles while another doubling still fits: 1000 available samples give 512, and 1024 give
    // 1024. Comparing with half the count also avoids an overflow of length.
    while (length <= available / 2)
        length *= 2;
    // With fewer than four samples there are fewer than two bins to draw. The negated test also
    // turns away a NaN rate.
    if (length < 4 || !(m_sampleRate > 0.0f))
        return;
    const int n = length / 2;
    const float rate = m_sampleRate;
    auto frequencyOf = [&](int k) { return static_cast<float>(k) * rate / static_cast<float>(length); };

    // The curves by index: 0 level, 1 phase, 4 simulator, 5 difference, 6 zero line, 7 weighted
    // mean, 9 to 11 the three filters. Each holds n bins, from 0 Hz up to the one below half the
    // rate.
    for (int b : {0, 1, 4, 5, 6, 7, 9, 10, 11})
        m_curves[b].reallocate(n);
    FFTReal<double> transform(length);
    std::vector<double> x(length), r(length), x1(length), xr(length);
    for (int t = 0; t < length; ++t)
    {
        double v = probe1.values[t];
        // The ticked filters work in series, each on the output of the one before. The reference
        // is not filtered, so their effect stays in the quotient.
        for (int i = 0; i < 3; ++i)
            if (integrated[i])
                v = runFilter(i, v);
        x[t] = v;
        r[t] = reference.values[t];
    }
    // FFTReal takes the destination first and the source second.
    transform.forwardTransform(x1.data(), x.data());
    transform.forwardTransform(xr.data(), r.data());
    auto re = [&](const std::vector<double>& s, int k) { return s[k]; };
    // FFTReal packs the spectrum as real parts in 0 to n and negated imaginary parts from n + 1
    // on. Index n holds the real part at half the rate, so bin 0, whose imaginary part is zero,
    // must not be read from there.
    auto im = [&](const std::vector<double>& s, int k) { return k == 0 ? 0.0 : -s[n + k]; };

    if (filterMode)
    {
        // The response of each filter that is not ticked, found by running a unit impulse through
        // it. These filters have not been run since designFilters cleared them, and the ticked
        // ones, which hold history from the probe, are passed over.
        std::vector<double> d(length, 0.0), dSpectrum(length), h(length), hSpectrum(length);
        d[0] = 1.0;
        transform.forwardTransform(dSpectrum.data(), d.data());
        for (int i = 0; i < 3; ++i)
        {
            if (integrated[i])
                continue;
            for (int t = 0; t < length; ++t)
                h[t] = runFilter(i, d[t]);
            transform.forwardTransform(hSpectrum.data(), h.data());
            for (int k = 0; k < n; ++k)
            {
                // The spectrum of the unit impulse has magnitude 1 in every bin, so the quotient
                // below is the gain of the filter itself.
                double j = std::hypot(re(dSpectrum, k), im(dSpectrum, k)) * kSpectrumScale;
                if (j == 0.0)
                    j = kZeroMagnitude;
                const double magnitude = std::hypot(re(hSpectrum, k), im(hSpectrum, k)) * kSpectrumScale;
                m_curves[9 + i][k] = shownLevel(static_cast<float>(magnitude / j));
            }
        }
    }

    // The phase is unwrapped from bin 0 upwards, each bin against the one before, so the bins have
    // to be visited in rising order.
    float previous = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        const float a = static_cast<float>(std::hypot(re(x1, k), im(x1, k))) * kSpectrumScale;
        float b = static_cast<float>(std::hypot(re(xr, k), im(xr, k))) * kSpectrumScale;
        if (b == 0.0f)
            b = kZeroMagnitude;
        // A level difference in one step: equal magnitudes give a ratio of 1 and a level of 0 dB.
        m_curves[0][k] = shownLevel(a / b);
        previous = phaseDifference(static_cast<float>(im(x1, k)), static_cast<float>(re(x1, k)),
                                   static_cast<float>(im(xr, k)), static_cast<float>(re(xr, k)), previous);
        m_curves[1][k] = previous;
    }

    if (g_bodeSmoothDisplay)
    {
        // The means are taken from a copy; read in place, bins already smoothed would enter the
        // means of the bins after them.
        const std::vector<float> copy(m_curves[0].data, m_curves[0].data + n);
        for (int k = 0; k < n; ++k)
        {
            // The window widens with frequency, which keeps its width roughly constant on a
            // logarithmic axis. Bin 100 has h = 25 and averages bins 75 to 124; bin 0 has h = 5
            // and, cut off at the lower end, averages bins 0 to 4. The differences below use the
            // smoothed level; the phase is left as it is.
            const int h = k / 5 + 5;
            const int from = std::max(k - h, 0), to = std::min(k + h - 1, n - 1);
            float sum = 0.0f;
            for (int i = from; i <= to; ++i)
                sum += copy[i];
            m_curves[0][k] = sum / static_cast<float>(to - from + 1);
        }
    }

    ovxGraph& g = *m_graph;
    g.setXLimits(10.0f, 30000.0f);
    // Level on side 0, phase on side 1, each scaled to its own values between 10 Hz and 30 kHz.
    auto side = [&](int index, const wxString& unit, const wxColour& colour) {
        float lo = 0.0f, hi = 0.0f;
        rangeOver(m_curves[index].data, n, rate, length, 10.0f, 30000.0f, 0.1f, lo, hi);
        g.setUnitX("Hz", index);
        g.setUnitY(unit, index);
        g.setRangeX(0.0f, rate * 0.5f, index);
        g.setRangeY(lo, hi, index);
        g.setAlinearityX(8.0f, index);
        // The index serves as curve number, place in the graph and axis side at once, which works
        // because level and phase are 0 in all three and 1 in all three.
        g.setCurve(m_curves[index].data, n, 2, index, colour, index);
    };
    side(0, "dB", wxColour(0, 0, 0));
    side(1, "Radians", wxColour(170, 50, 50));
    g.setAxisColour(wxColour(160, 80, 80), 1);

    const int spiceCount = static_cast<int>(m_spiceProbes.size());
    if (g_bodeProbe2Selection >= 0 && g_bodeProbe2Selection < spiceCount &&
        m_spiceProbes[g_bodeProbe2Selection]->count > 0)
    {
        // Each bin takes the first point at or above its frequency; bins rise, so the search
        // goes on from where the last bin stopped.
        const SpiceProbe& spice = *m_spiceProbes[g_bodeProbe2Selection];
        int i = 0;
        for (int k = 0; k < n; ++k)
        {
            // Nothing is interpolated. With points at 10, 100 and 1000 Hz, a bin at 47 Hz takes
            // the value at 100 Hz. The search needs the points in rising order; bins beyond the
            // last point get 0 dB.
            const double f = frequencyOf(k);
            while (i < spice.count && spice.frequencies[i] < f)
                ++i;
            m_curves[4][k] = i < spice.count ? static_cast<float>(spice.magnitudesDb[i]) : 0.0f;
        }
        g.setCurve(m_curves[4].data, n, 2, 2, wxColour(100, 100, 150), 0);
    }
    else
        g.setCurve(static_cast<const float*>(nullptr), 0, 2, 2, wxColour(100, 100, 150), 0);

    if (mode == kRatio || mode == kFilterDesign)
    {
        // The starting values keep the axis at least 3 dB high: with all differences within 1 dB
        // it runs from -1.5 to 1.5.
        float low = -1.0f, high = 1.0f;
        double weights = 0.0, weighted = 0.0;
        for (int k = 0; k < n; ++k)
        {
            // Dividing magnitudes is subtracting levels. With the program at -6 dB and the
            // simulator at -2 dB, the ratio mode shows -4, while filter design shows +4, the gain
            // a filter must add for the program to match.
            const float difference = mode == kRatio ? m_curves[0][k] - m_curves[4][k] : m_curves[4][k] - m_curves[0][k];
            m_curves[5][k] = difference;
            m_curves[6][k] = 0.0f;
            const float f = frequencyOf(k);
            if (f >= 30.0f && f <= 20000.0f)
            {
                low = std::min(low, difference);
                high = std::max(high, difference);
            }
            if (f >= 30.0f && f <= 12000.0f)
            {
                // Low frequencies count more in the mean: the weight is about 0.37 at 6000 Hz and
                // 0.14 at 12000 Hz. Dividing by the sum of the weights means that a constant
                // difference of 3 dB gives a mean of exactly that.
                const double w = std::exp(-f / 6000.0);
                weights += w;
                weighted += w * difference;
            }
        }
        // No bin in the weighted band (a very low rate): the mean is taken as 0.
        const float mean = weights > 0.0 ? static_cast<float>(weighted / weights) : 0.0f;
        std::fill(m_curves[7].data, m_curves[7].data + n, mean);
        // Comes after the calls of side, which had scaled this axis to the level curve. The three
        // curves then take places 0 to 2, where level, phase and simulator curve were set before,
        // and all belong to side 0.
        g.setRangeY(low - 0.5f, high + 0.5f, 0);
        g.setCurve(m_curves[5].data, n, 2, 0, wxColour(0, 0, 0), 0);
        g.setCurve(m_curves[6].data, n, 2, 1, wxColour(0, 100, 0), 0);
        g.setCurve(m_curves[7].data, n, 2, 2, wxColour(100, 0, 0), 0);
    }

    const wxColour filterColours[3] = {wxColour(0, 0, 128), wxColour(0, 128, 128), wxColour(128, 0, 128)};
    for (int i = 0; i < 3; ++i)
    {
        // The filter curves belong to the filter-design mode alone.
        if (filterMode && !integrated[i])
            g.setCurve(m_curves[9 + i].data, n, 2, 3 + i, filterColours[i], 0);
        else
            g.setCurve(static_cast<const float*>(nullptr), 0, 2, 3 + i, filterColours[i], 0);
    }
}

// Stores the mode and enables or disables the design pages. The graph keeps its curves until the
// next update.
void ovxMultipleBodePresenter::showDisplayMode(int mode)
{
    g_bodeDisplayMode = mode;
    m_designNotebook->Enable(mode == kFilterDesign);
}

void ovxMultipleBodePresenter::OnCloseWindow(wxCloseEvent&)
{
    // The probes are released before the editing ends. Their boxes still list them, which does no
    // harm because computeBodeDisplay checks each index against the list.
    releaseProbes();
    endEditing(0);
}

void ovxMultipleBodePresenter::OnUpdateDisplayClick(wxCommandEvent&)
{
    computeBodeDisplay();
}

void ovxMultipleBodePresenter::OnDisplayModeSelected(wxCommandEvent& event)
{
    // For a radio box the event's integer is the index of the selected entry, which is the display
    // mode.
    showDisplayMode(event.GetInt());
}

void ovxMultipleBodePresenter::OnEnterClick(wxCommandEvent&)
{
    addArrayEntry();
}
