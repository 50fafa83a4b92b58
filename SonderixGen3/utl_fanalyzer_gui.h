#pragma once
// The frequency analyser's panel: the module keeps the newest 4096 samples of its input, and the
// panel, twenty times a second while it is shown and the module runs (twice a second in slow mode),
// windows them, takes their spectrum and draws the 2048 levels in dB over a frequency axis up to
// half the sample rate. The axis can be curved towards the low end, the 96 dB window shifted, the
// spectra averaged, three snapshots held in their own colours and the live curve switched off.
// Nothing here is reported to the host as automation.
//
// The analysis runs on the GUI thread on buffers made with the panel: a tick allocates nothing.

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxModuleGui.h"

#include <vector>

class ovxGraph;
class wxCommandEvent;

class utl_fanalyzer_gui : public ovxModuleGui
{
public:
    static constexpr int kPoints = 4096;             // samples a spectrum
    static constexpr int kBins = kPoints / 2;        // levels drawn
    static constexpr int kPollMs = 50;
    static constexpr float kFloorDb = -192.0f;       // a bin below this shows here
    static constexpr float kWindowDb = 96.0f;        // the height of the level window

    utl_fanalyzer_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                      const wxPoint& position);
    ~utl_fanalyzer_gui() override;

    // Load and save preset and the enable button.
    unsigned getButtonGroupFeatures() override
    {
        return OVX_BG_LOAD_PRESET | OVX_BG_SAVE_PRESET | OVX_BG_RESERVED | OVX_BG_ENABLE;
    }
    // The rows, then the graph's axis curve and level window from them, and the live curve on.
    void OnReflectPresetOnGUI() override;

    // ---- the mappings (pure) ----

    // The level in dB of a bin's magnitude (unnormalised: a sine of amplitude a at a bin's centre
    // reads about 8.656 ln(1024 a)), the floor below -192 dB.
    static float levelOf(double magnitude);
    // The frequency at which bin j of 2048 is drawn over an axis from 1 Hz to half the rate.
    static float drawnFrequency(int j, float rate);
    // A curve of kBins levels drawn over the axis of one rate, redrawn over the axis of another: each
    // point takes the level the old curve had at its frequency (between two of its points, on the
    // line between them), the floor above the old rate's half.
    static void redrawAtRate(const float* from, float fromRate, float toRate, float* to);

    // ---- the analysis (GUI thread; allocates nothing) ----

    // Fetches the module's newest samples and makes the shown curve from their spectrum (the mean
    // of the spectra while build mean is on).
    void analyse();
    const std::vector<float>& shownCurve() const { return m_shown; }
    int meanCount() const { return m_iMeanCount; }
    int analyses() const { return m_iAnalyses; }

protected:
    void adaptFace() override;
    void afterChange(const ovxGuiControl& row) override;
    void OnPoll() override;

private:
    void OnHold(wxCommandEvent& event);
    void showLevelWindow(float offset);
    void showAxisCurve(float curve);
    void restartMean();

    FFTReal<float> m_fft{kPoints};
    AnalysisWindow<float> m_window{kPoints};
    std::vector<float> m_samples;    // kPoints, then windowed in place
    std::vector<float> m_spectrum;   // kPoints: the transform, then the levels
    std::vector<float> m_shown;      // kBins
    std::vector<double> m_meanSum;   // kBins; a float sum would lose the levels' last digits within hours
    int m_iMeanCount = 0;
    int m_iCountdown = 30;   // ticks to the next analysis
    int m_iAnalyses = 0;
    float m_fAxisRate = 0.0f;   // the rate the axis shows
    ovxGraph* m_pGraph = nullptr;
    int m_iHoldIds[3] = {};
};
