#pragma once
// The Bode comparison window: frequency responses logged in the program (program probes, blocks
// of time samples) beside responses exported from the circuit simulator (simulator probes, dB over
// frequency). "Update display!" plots the ratio of one program probe to a reference probe, in dB
// and radians, with a simulator curve over it, or their difference in dB; in the filter-design
// mode up to three correcting filters are shaped on a notebook and their set-up code is written
// as text to copy: one-shot lines for one setting, and interpolation tables over the settings
// entered at several positions of a control.
//
// Its choices (probe selections, display mode, filter settings, the table entries) belong to the
// run of the program: every window starts from where the last one was left.
//
// GUI thread only; nothing here is shared with the audio engine.

#include "ovxTweakEditorSupport.h"

#include "ovxcGenfilter.h"
#include "ovxcSampleBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ovxGraph;
class ovxSlider;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

// The settings that every Bode window shares for the run of the program.
extern bool g_bodeSmoothDisplay;
extern int g_bodeDisplayMode;
extern int g_bodeReferenceSelection;
extern int g_bodeProbe1Selection;
extern int g_bodeProbe2Selection;
extern float g_bodeFilter1Type, g_bodeFilter2Type, g_bodeFilter3Type;  // item indices
extern float g_bodeFilter1Freq, g_bodeFilter2Freq, g_bodeFilter3Freq;
extern float g_bodeFilter1CoarseDb, g_bodeFilter1FineDb;
extern float g_bodeFilter2CoarseDb, g_bodeFilter2FineDb;
extern float g_bodeFilter3CoarseDb, g_bodeFilter3FineDb;
extern float g_bodeFilter2Q;
extern float g_bodeCoarseGain;
extern float g_bodeFineGain;

// One set of filter settings stored at a position of a model control.
struct BodeArrayEntry
{
    double position = 0.0;
    float frequency[3] = {};
    float gainDb[3] = {};
    float q[3] = {};          // q[1]: filter 2's Q
    std::int32_t kind[3] = {};
    float totalGain[3] = {};  // totalGain[0]: filter 1's output level
};
// Every entry made in any Bode window since the program started, in the order of entry.
extern std::vector<BodeArrayEntry> g_bodeArrayEntries;
// Puts every shared setting back to its value at program start and forgets the entries.
void ovxResetBodeSettings();

class ovxMultipleBodePresenter : public ovxTweakEditorDialog
{
public:
    enum
    {
        kReferenceChoiceId = 10001,
        kProbe2ChoiceId = 10002,
        kGraphId = 10003,
        kUpdateId = 10004,
        kProbe1ChoiceId = 10005,
        kSmoothId = 10006,
        kFineGainId = 10007,
        kFilter1TypeId = 10008,
        kFilter1FreqId = 10009,
        kFilter1FineDbId = 10010,
        kDisplayModeId = 10011,
        kNotebookId = 10012,
        kFilter1IntegrateId = 10013,
        kOneShotPageId = 10014,
        kOneShotTextId = 10015,
        kCoarseGainId = 10016,
        kFilter2PageId = 10017,
        kFilter1PageId = 10018,
        kFilter2TypeId = 10019,
        kFilter2FreqId = 10020,
        kFilter2IntegrateId = 10021,
        kFilter2FineDbId = 10022,
        kFilter3PageId = 10023,
        kFilter3TypeId = 10024,
        kFilter3FreqId = 10025,
        kFilter3IntegrateId = 10026,
        kFilter3CoarseDbId = 10027,
        kArrayPageId = 10028,
        kArrayTextId = 10029,
        kArrayPositionId = 10030,
        kEnterId = 10031,
        kFilter1CoarseDbId = 10032,
        kFilter2CoarseDbId = 10033,
        kFilter3FineDbId = 10034,
        kFilter2QId = 10035,
    };
    enum DisplayMode
    {
        kSum = 0,         // "Probe 1 + Probe 2"
        kRatio = 1,       // "Probe 1 / Probe 2"
        kFilterDesign = 2 // "Probe 2 / Probe 1 (Filter design)"
    };
    // Levels below this are drawn at it: a silent bin computes as the most negative float, which
    // no plot range can hold.
    static constexpr float kShownFloorDb = -200.0f;

    struct BodeProbe
    {
        ovxcSampleBuffer<double> values;  // capacity: the value count
        wxString name;
        wxString unit;
        float maxFrequency = 0.0f;
    };
    struct SpiceProbe
    {
        ovxcSampleBuffer<double> frequencies;  // Hz, file order
        ovxcSampleBuffer<double> magnitudesDb;
        wxString name;
        int count = 0;
    };

    ovxMultipleBodePresenter();
    ovxMultipleBodePresenter(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style);
    ~ovxMultipleBodePresenter() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // A program probe: count samples (copied) at sampleRate, listed under name. Every probe of a
    // window should have the same count; the plot reads the common power-of-two length of the two
    // chosen ones.
    void addProbe(const double* samples, int count, float sampleRate, const wxString& name, const wxString& unit,
                  float maxFrequency);
    void addProbe(const float* samples, int count, float sampleRate, const wxString& name, const wxString& unit,
                  float maxFrequency);
    // The simulator curves of an export file, one per step. A file without a readable point adds
    // none and says so; lines that could not be read are counted in a message.
    void loadSpiceFile(const wxString& path);

    // "Update display!": saves the choices, designs the filters and plots the chosen curves.
    void computeBodeDisplay();
    // The filter pages into the saved settings, the three filters, the total gain read-out and
    // the one-shot code text.
    void designFilters();
    // "Enter": the settings of the last update stored at the typed position; the table text anew.
    void addArrayEntry();
    void buildArrayCode();
    // Releases the program probes.
    void releaseProbes();

    // The code texts of the saved settings and of the stored entries.
    static wxString oneShotCode();
    static wxString arrayCode();
    // One table over all stored entries: parameter 0 frequency, 1 gainDb, 2 totalGain, 3 q, of the
    // filter with index filterIndex (0 .. 2).
    static wxString arrayDeclaration(const wxString& arrayName, int parameter, int filterIndex);
    static wxString setupMethodName(int kind);
    // Phase of (re1, im1) minus phase of (re2, im2), each found modulo pi, unwrapped against the
    // previous bin's value.
    static float phaseDifference(float im1, float re1, float im2, float re2, float previous);
    // atan(a / b), a quarter turn of a's sign when b is 0.
    static float principalAngle(float a, float b);

    void OnCloseWindow(wxCloseEvent& event);
    void OnUpdateDisplayClick(wxCommandEvent& event);
    void OnDisplayModeSelected(wxCommandEvent& event);
    void OnEnterClick(wxCommandEvent& event);

    int m_probeLength = 0;
    float m_sampleRate = 0.0f;
    std::vector<std::unique_ptr<BodeProbe>> m_probes;
    std::vector<std::unique_ptr<SpiceProbe>> m_spiceProbes;
    ovxcSampleBuffer<float> m_curves[12];
    ovxcGenfilter<double, 1> m_filter1{1, 44100.0};
    ovxcGenfilter<double, 1> m_filter2{1, 44100.0};
    ovxcGenfilter<double, 1> m_filter3{1, 44100.0};

    wxCheckBox* m_smoothCheck;
    wxChoice* m_referenceChoice;
    wxChoice* m_probe1Choice;
    wxChoice* m_probe2Choice;
    wxRadioBox* m_displayModeRadio;
    wxNotebook* m_designNotebook;
    wxChoice* m_filter1TypeChoice;
    ovxSlider* m_filter1FreqSlider;
    wxCheckBox* m_filter1IntegrateCheck;
    ovxSlider* m_filter1CoarseDbSlider;
    ovxSlider* m_filter1FineDbSlider;
    wxStaticText* m_totalGainText;
    ovxSlider* m_coarseGainSlider;
    ovxSlider* m_fineGainSlider;
    wxChoice* m_filter2TypeChoice;
    ovxSlider* m_filter2FreqSlider;
    wxCheckBox* m_filter2IntegrateCheck;
    ovxSlider* m_filter2CoarseDbSlider;
    ovxSlider* m_filter2FineDbSlider;
    ovxSlider* m_filter2QSlider;
    wxChoice* m_filter3TypeChoice;
    ovxSlider* m_filter3FreqSlider;
    wxCheckBox* m_filter3IntegrateCheck;
    ovxSlider* m_filter3CoarseDbSlider;
    ovxSlider* m_filter3FineDbSlider;
    wxTextCtrl* m_oneShotCodeText;
    wxTextCtrl* m_arrayCodeText;
    wxTextCtrl* m_arrayPositionText;
    ovxGraph* m_graph;

private:
    void Init();
    // Filter i (0 .. 2) as the display runs it: the biquad for filter 2 of kind 5 or 6, else the
    // first-order section.
    double runFilter(int index, double x);
    void showDisplayMode(int mode);

    wxDECLARE_DYNAMIC_CLASS(ovxMultipleBodePresenter);
    wxDECLARE_EVENT_TABLE();
};
