#pragma once
// The chromatic tuner (category "Tools"): listens to the signal and reports the nearest note of an
// equal-tempered scale on a reference pitch of A, the deviation in cents and how clearly the
// spectrum shows a fundamental; its silence switch mutes the output while the player tunes.
//
// Pitch is found in two stages: every 16384 samples a Hann-windowed spectrum gives a coarse
// fundamental to which a band-pass filter is retuned; per sample, the upward zero crossings of the
// band-passed signal give the period, smoothed and mapped to the nearest note of the table. The
// analysis runs while the module has a panel to show it; the silence switch mutes in any case.
//
// The note table and the step from a frequency to its note and cents are shared with the
// multi-string tuner.

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// ---- the note table ----------------------------------------------------------------------------------

// One note: its frequency and its name ("A 4", "C# 2", ...; the octave number advances at A).
struct ovxNote
{
    double frequency = 0.0;
    char name[8] = {};
};

// The reference pitch of A the tuners work with: a stored or set value, sanitised and held to
// 220..880 Hz (an octave either side of 440), so that every note of the table stays within reach
// of the detectors and no table read leaves the table.
constexpr double OVX_TUNER_REFERENCE_DEFAULT = 440.0;
constexpr double OVX_TUNER_REFERENCE_MIN = 220.0;
constexpr double OVX_TUNER_REFERENCE_MAX = 880.0;
double ovxTunerReference(double stored);

// The 96 notes from reference / 16 ("A 0") upwards: entry i is step i % 12 counted from A, at
// reference x 0.0625 x r^i with r = 2^(1/12), r^i formed by square-and-multiply, into table[0..95];
// its name's octave number changes at C, as a player reads it. Entry 48 is the reference itself
// ("A 4"), entry 19 "E 2", entry 95 "G# 8". Any thread; no allocation.
constexpr int OVX_NOTE_COUNT = 96;
void buildNoteTable(ovxNote* table, double reference);

// The note nearest to f in pitch: the first note at or above f, or the note below it when f lies at
// or below the two notes' geometric mean (a tone on that border goes to the lower note), so that
// the cents shown stay within +-50; below the first note the first, above the last note the last.
template <typename T>
int ovxNearestNote(const ovxNote* table, T f);

// Deviation of f from the note frequency in cents: 1200 log2 of the larger over the smaller,
// positive when f lies above, 0 when equal. The real-time build takes the ratio and its logarithm
// in single precision.
template <typename T>
T ovxCentsFrom(T f, T noteFrequency);

// A sample as the tuners' detectors take it: NaN is silence and anything beyond 60 dB over full
// scale is held there, so one damaged block cannot leave their filters holding NaN or infinity
// until the next prepare. The audio itself passes untouched.
template <typename T>
inline T ovxTunerInput(T x)
{
    constexpr T kBound = 1000;
    if (std::fabs(x) <= kBound)
        return x;
    return std::isnan(x) ? T(0) : (x > 0 ? kBound : -kBound);
}

// The quietest signal the tuners read, -140 dBFS: below the noise of any converter a string comes
// through, and far above the engine's anti-denormal noise (at most 5e-18, repeating with every
// block), which is all a chain carries while nothing is played and whose block period the tuners
// otherwise read as a note, named with confidence. A period or a spectrum frame whose peak lies
// below it is silence: it names no note and moves no reading.
constexpr double OVX_TUNER_SILENCE_FLOOR = 1e-7;

// Whether x[0..n) lies wholly below the silence floor. Audio thread; no allocation.
template <typename T>
inline bool ovxTunerHearsSilence(const T* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) < static_cast<T>(OVX_TUNER_SILENCE_FLOOR)))
            return false;
    return true;
}

// ---- what both tuners share ------------------------------------------------------------------------

// Parameter ids of the tuners.
constexpr int OVX_PARAM_TUNER_SILENCE = 19;
constexpr int OVX_PARAM_TUNER_FEATURE2 = 20;
constexpr int OVX_PARAM_TUNER_CENTS = 175;
constexpr int OVX_PARAM_TUNER_NOTE = 176;
constexpr int OVX_PARAM_TUNER_REFERENCE = 177;
constexpr int OVX_PARAM_TUNER_CLARITY = 204;
constexpr int OVX_PARAM_TUNER_NAME_SELECT = 251;
constexpr int OVX_PARAM_TUNER_NAME = 252;

constexpr int OVX_NO_NOTE = OVX_NOTE_COUNT;  // the entry after the notes: "-", no note, frequency 0

// The base of both tuners, on the preset-block base. Their blocks (tDATA) begin with the
// reference pitch (a double) and the silence switch; the base answers the silence switch (19), the
// reference (177) and the unused second switch (20, read only), keeps the note table of the
// reference, and mutes the output while the switch is on. The module's analysis runs on channel 1
// only while the module has a panel to show what it finds.
template <typename tFLOAT, int tQUALITYMODE, typename tDATA>
class snd3TunerModule : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tDATA>
{
public:
    using Core = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tDATA>;
    using Buffer = typename Core::Buffer;

    explicit snd3TunerModule(Sn_miscNativeAccess* engine) : Core(engine)
    {
        this->guardPresetBlock();
        this->m_preset.reference = OVX_TUNER_REFERENCE_DEFAULT;
        buildNoteTable(m_notes, OVX_TUNER_REFERENCE_DEFAULT);
        m_notes[OVX_NO_NOTE] = ovxNote{0.0, "-"};
    }

    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int maxChannels() override { return 1; }

    // Audio thread, under the engine lock; no allocation. The input passes unchanged unless the
    // silence switch mutes it, panel or not.
    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        const int channels = std::min(channelCount, 2);
        if (channels <= 0 || frames <= 0)
            return;
        if (this->getPanel() != nullptr)
            analyse(buffers[0].data, frames);
        if (m_bSilence)
            for (int c = 0; c < channels; ++c)
                std::fill(buffers[c].data, buffers[c].data + frames, tFLOAT(0));
    }

    // Its block and four bytes more (what a later version may add); the block reaches the analysis
    // at the next OnPrepare.
    bool isPresetSizeAcceptable(int size) override { return size <= this->presetDataSize() + 4; }

    bool setParameter(int id, float f, int, bool b) override
    {
        switch (id)
        {
        case OVX_PARAM_TUNER_SILENCE:
            this->m_preset.silence = b ? ovxcRecordSwitch::kOn : 0;
            m_bSilence = b;
            return true;
        case OVX_PARAM_TUNER_REFERENCE:
            this->m_preset.reference = f;
            buildNoteTable(m_notes, reference());
            return true;
        default: return false;
        }
    }
    bool getParameter(int id, float* f, int*, bool* b) override
    {
        switch (id)
        {
        case OVX_PARAM_TUNER_SILENCE: *b = this->m_preset.silence == ovxcRecordSwitch::kOn; return true;
        case OVX_PARAM_TUNER_FEATURE2: *b = false; return true;
        case OVX_PARAM_TUNER_REFERENCE: *f = static_cast<float>(reference()); return true;
        default: return false;
        }
    }

    // Not part of the interface: what the panel and the tests read.
    const ovxNote& note(int index) const { return m_notes[std::clamp(index, 0, OVX_NO_NOTE)]; }
    // The reference the notes are built on: the stored one, held to its range.
    double reference() const { return ovxTunerReference(this->m_preset.reference); }

protected:
    // Audio thread: the analysis of the block's first channel.
    virtual void analyse(const tFLOAT* x, int frames) = 0;
    // OnPrepare's common part: the note table from the stored reference and the stored switch
    // applied through the module's own setter.
    void prepareNotesAndSwitch()
    {
        buildNoteTable(m_notes, reference());
        this->setBool(OVX_PARAM_TUNER_SILENCE, this->m_preset.silence == ovxcRecordSwitch::kOn);
    }

    ovxNote m_notes[OVX_NOTE_COUNT + 1];  // the 96 notes and "-"
    bool m_bSilence = false;
};

// ---- the chromatic tuner --------------------------------------------------------------------------

// Preset data block, 44 bytes, little-endian.
struct UTL_TUNER_DATA
{
    double reference;           // 0: pitch of A in Hz (parameter 177)
    std::int32_t silence;       // 8: switch word, 2006 mutes the output (parameter 19)
    std::uint8_t reserved[32];  // 12: zero in a new module, carried unchanged
} __attribute__((packed));
static_assert(sizeof(UTL_TUNER_DATA) == 44);

template <typename tFLOAT, int tQUALITYMODE>
class utl_tuner : public snd3TunerModule<tFLOAT, tQUALITYMODE, UTL_TUNER_DATA>
{
public:
    using Base = snd3TunerModule<tFLOAT, tQUALITYMODE, UTL_TUNER_DATA>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kFrame = 16384;       // samples per spectrum
    static constexpr int kHalf = kFrame / 2;   // bins of the spectrum
    static constexpr int kBufferLength = kFrame + 100;
    static constexpr float kLowest = 35.0f;    // Hz, the range a smoothed pitch may take
    static constexpr float kHighest = 800.0f;

    // Construction thread; allocates the transform, the window and the two buffers.
    explicit utl_tuner(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_tuner)

    const char* moduleName() override { return "utl_tuner"; }

    // Under the engine lock: the note table from the stored reference, the detector re-armed
    // (the last note and cents stay), the three filters set up, the stored switch applied.
    void OnPrepare() override;

    // Besides the base's: 20 (the panel's noise button; nothing depends on it), 251 (chooses the
    // note whose name 252 gives next, held to the table); the read-outs 175, 176 and 204.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // Id 252: the name of the note chosen through 251, once; then the choice is spent and the
    // next query gives an empty name until 251 chooses again.
    bool getStringParameter(int id, wxString* value) override;

    // Not part of the interface: what the panel and the tests read.
    int noteIndex() const { return m_iNote; }
    tFLOAT cents() const { return m_cents; }
    tFLOAT clarity() const { return m_clarity; }
    tFLOAT coarseFrequency() const { return m_coarseFrequency; }
    tFLOAT smoothedFrequency() const { return m_smoothed; }
    tFLOAT bandPassCentre() const { return m_bandPass.frequency; }

private:
    void writeDefaults() override;
    void analyse(const tFLOAT* x, int frames) override;
    void analyseSpectrum();

    int m_iNameSelector = -1;   // the entry whose name 252 gives next; -1: none

    std::unique_ptr<FFTReal<tFLOAT>> m_fft;
    std::unique_ptr<AnalysisWindow<tFLOAT>> m_window;
    ovxcSampleBuffer<tFLOAT> m_frame;     // the samples of the running frame
    ovxcSampleBuffer<tFLOAT> m_spectrum;  // the transform, then the peak search's values
    int m_iFill = 0;

    // Audio thread: the detector.
    Filter m_preFilter;   // low pass 600 Hz
    Filter m_highPass;    // 35 Hz
    Filter m_bandPass;    // on the coarse fundamental, Q 5
    tFLOAT m_fs = 44100;
    // The spectrum takes one sample a host sample (every fourth in the mix-down engine), so that
    // its frame lasts as long and its bins lie as close as live: at four times the rate a frame of
    // 16384 lasted a quarter as long, its bins four times as wide, and a note between two of them
    // moved the band pass from one to the other every frame, the reading swinging by tens of cents.
    tFLOAT m_analysisRate = 44100;
    int m_iAnalysisStep = 1;
    int m_iSinceAnalysed = 0;
    tFLOAT m_coarseFrequency = 10;
    tFLOAT m_clarity = 0;
    double m_clock = 0.0;          // frames since OnPrepare
    double m_lastCrossing = -1.0;  // position of the last upward zero crossing; -1: none yet
    tFLOAT m_periodPeak = 0;       // the band pass's peak since then
    tFLOAT m_drivePeak = 0;        // and its input's
    tFLOAT m_previous = 1;         // previous band-pass output
    tFLOAT m_smoothed = 80;        // Hz
    int m_iNote = 0;               // the last accepted pitch: its note and cents
    tFLOAT m_cents = 0;
};

extern template class utl_tuner<float, 0>;
extern template class utl_tuner<double, 1>;

void utl_tuner_register(ovxModuleCoreList& cores);
