#pragma once
// Measuring a live module: the one way every measurement drives it, and the analyses that turn
// its output into curves. GUI thread only; nothing here touches a window, so the dialogs plot
// what these functions return and the tests check it without one.

#include "ovxcSampleBuffer.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class Sn_miscCoreAccess;
class Sn_miscNativeAccess;

constexpr int kMeasureLength = 8192;          // samples of a measured block and of its spectrum
constexpr int kMeasureBins = kMeasureLength / 2;
constexpr int kMeasureSilence = 1024;         // silent frames around a test signal
constexpr float kLowestLevel = -3.4028235e38f;  // the level shown for a magnitude of 0

// 8.656 x ln(m): the level of a magnitude in this program's dB; the lowest float for 0.
float ovxMeasureLevel(float magnitude);
// e^(dB / 8.656): the amplitude of a level; 0 for the lowest float.
float ovxMeasureAmplitude(float levelDb);

// Where a measured module plays: the engine of its chain, which outlives its modules, and the
// question, asked under that engine's lock, whether the module is still there. A module leaves
// the chain while its measuring window is open (a program change from a MIDI controller or the
// host, a deletion): from then on nothing of it is touched. No engine: the module stands alone.
struct ovxMeasuredPlace
{
    Sn_miscNativeAccess* engine = nullptr;
    std::function<bool()> present;
};

// One measurement of a module. Construction stops the engine from running the chain (its output
// is silence) and destruction lets it run again, so a dialog keeps the session for as long as it
// measures and plots. The engine lock is held only inside drive(), never while plotting. A module
// that was driven is unprepared and prepared again before the engine runs it, so nothing of the
// test signal stays in its memories (prepare's side effects included: a module's files are read
// again).
class ovxMeasurementSession
{
public:
    explicit ovxMeasurementSession(Sn_miscCoreAccess* module, ovxMeasuredPlace place = {});
    ~ovxMeasurementSession();
    ovxMeasurementSession(const ovxMeasurementSession&) = delete;
    ovxMeasurementSession& operator=(const ovxMeasurementSession&) = delete;

    // The engine's processing rate, asked afresh.
    float sampleRate() const;
    // A prepared module starts over from silence (unprepared and prepared again under the engine
    // lock): true when it did; an unprepared module is left as it is.
    bool restart();

    // Under the engine lock: silentBefore silent frames, then the channels (one when right is
    // null) processed in place in blocks of at most blockFrames, then silentAfter silent frames.
    // Allocates (the silence); a missing module leaves the signal untouched. Inside atOneRate, a
    // module whose engine runs at another rate than the measurement's by then is not driven.
    void drive(float* left, float* right, int frames, int blockFrames, int silentBefore, int silentAfter);

    // A measurement at one rate: measure(rate) makes its test signals for the engine's rate and
    // drives the module with them; when the host changed the rate meanwhile (on its own thread,
    // the module prepared again for the new one), what the module played answers another signal
    // than the one made, and the measurement is made again at the new rate (a few times at most,
    // the last of them under the engine lock throughout, which a change waits for). The rate the
    // module last ran at, which the curves are drawn for.
    float atOneRate(const std::function<void(float rate)>& measure);

    // Whether the module had left its chain when the session last looked: what was measured
    // since is no answer of it.
    bool moduleLeft() const { return m_bLeft; }

private:
    // Runs access under the engine lock while the module is there: false, and nothing run, once
    // it is not.
    bool withModule(const std::function<void()>& access);
    void runSilence(int frames);

    Sn_miscCoreAccess* m_pModule;
    ovxMeasuredPlace m_place;
    bool m_bLeft = false;
    bool m_bDriven = false;
    float m_fMeasuredRate = 0.0f;  // inside atOneRate: the rate its signals were made for
    bool m_bRateChanged = false;
    int m_iChannels = 2;
    ovxcSampleBuffer<float> m_silence[2];
};

// left[i] = (left[i] + right[i]) / 2.
void ovxFoldToMono(float* left, const float* right, int frames);

// The response of the module to an impulse of 0.01 in the middle of an 8192-sample block (a
// prepared module's measured from its prepared state after about a second of silence, with the
// impulse and inverted, and halved: its answer without what it plays by itself): level in dB and
// phase (found modulo pi, unwrapped) of bins 0 .. 4095, and the extremes the axes use (each
// starting at 0).
struct ovxFrequencyResponse
{
    std::vector<float> level;
    std::vector<float> phase;
    float lowestPhase = 0.0f;
    float highestPhase = 0.0f;
    float highestLevel = 0.0f;
    float sampleRate = 0.0f;  // the rate the module ran at: bin m lies at m x rate / 8192 Hz
};
ovxFrequencyResponse ovxMeasureFrequencyResponse(ovxMeasurementSession& session);
// The analysis alone, on 8192 samples of mono response (windowed here, in place).
ovxFrequencyResponse ovxAnalyseFrequencyResponse(float* response, float stimulusAmplitude);

// One labelled harmonic of the distortion analysis.
struct ovxHarmonicMarker
{
    int order = 1;
    float frequency = 0.0f;  // order x test frequency, Hz
    float level = 0.0f;      // dB relative to the strongest bin in the band
    wxString label;
};
// The module's spectrum for a sine on both channels, in dB relative to its strongest bin between
// half the fundamental and half a fundamental spacing beyond the last harmonic (bins outside lie
// 400 dB lower), and a marker per harmonic found.
struct ovxHarmonicSpectrum
{
    std::vector<float> level;
    std::vector<ovxHarmonicMarker> markers;
    float sampleRate = 0.0f;  // the rate the module ran at
};
ovxHarmonicSpectrum ovxMeasureHarmonics(ovxMeasurementSession& session, float frequencyHz, float levelDb,
                                        int harmonicCount);
// The analysis alone, on 8192 samples of mono output (windowed here, in place).
ovxHarmonicSpectrum ovxAnalyseHarmonics(float* output, float sampleRate, float frequencyHz, int harmonicCount);

// The module's impulse response for a file: about a second of silence (whole blocks of 1024), then
// a full-scale impulse at frame 100 on both channels through as many frames again. The stereo
// response interleaved, its peak brought to 1, without the quiet frames before the first and after
// the last frame where either channel reaches -48 dB (e^(-48 / 8.656)); empty when the module
// answers with silence, and empty and not finite when any sample is NaN or infinite.
struct ovxImpulseCapture
{
    std::vector<float> interleaved;
    bool finite = true;
    float sampleRate = 0.0f;  // the rate the module ran at, the file's
};
ovxImpulseCapture ovxCaptureImpulseResponse(ovxMeasurementSession& session);
// Normalising and trimming of an interleaved stereo response, in place; the frames kept, or
// kImpulseNotFinite (nothing kept) when a sample is NaN or infinite.
constexpr int kImpulseNotFinite = -1;
int ovxTrimImpulseResponse(std::vector<float>& interleaved);

// A sine from phase 0: count samples of amplitude at frequencyHz. The phase runs in double and wraps
// each turn, so the sine stays clean far below the plots' floors.
std::vector<float> ovxSineSignal(int count, float frequencyHz, float sampleRate, float amplitude);
// A decaying tone burst of count samples: silent for the first quarter, then a sine from phase 0
// starting at amplitude and halving every halfLife samples to the end.
std::vector<float> ovxBurstSignal(int count, float frequencyHz, float sampleRate, float amplitude, float halfLife);
// The module's mono output for a test signal: 1024 silent frames, the signal in blocks of 1024,
// 1024 silent frames after it.
std::vector<float> ovxMeasureMonoOutput(ovxMeasurementSession& session, const std::vector<float>& input);
