#pragma once
// The six-string tuner (category "Tools"): each string is assigned a note of the tuner's note
// table; for each the module measures where the energy near that note lies and reports the
// deviation in cents and a string ratio (the magnitude at the string's spectral centroid over the
// magnitudes at about two thirds and three halves of it). Its silence switch mutes the output.
//
// The signal is band-limited, decimated to about 5 kHz and collected in a sliding history of 8192
// samples; about every 2048 input samples the history is Hann-windowed and transformed, and each
// string's deviation is taken from the magnitude-weighted centroid of the spectrum within 2 % of
// its note. The analysis runs while the module has a panel to show it; the silence switch mutes
// in any case.

#include "utl_tuner.h"

#include <cstdint>
#include <memory>

constexpr int OVX_STRING_COUNT = 6;

// Preset data block, 68 bytes, little-endian.
struct UTL_MULTI_TUNER_DATA
{
    double reference;                     //  0: pitch of A in Hz (parameter 177)
    std::int32_t silence;                 //  8: switch word, 2006 mutes the output (parameter 19)
    std::int32_t notes[OVX_STRING_COUNT]; // 12: note index of each string, 0..96 (parameters 212 + 2s)
    std::uint8_t reserved[32];            // 36: zero in a new module, carried unchanged
} __attribute__((packed));
static_assert(sizeof(UTL_MULTI_TUNER_DATA) == 68);

// Parameter ids of string s = 0..5.
constexpr int ovxStringCentsId(int s) { return 211 + 2 * s; }
constexpr int ovxStringNoteId(int s) { return 212 + 2 * s; }
constexpr int ovxStringRatioId(int s) { return 223 + s; }

template <typename tFLOAT, int tQUALITYMODE>
class utl_multi_tuner : public snd3TunerModule<tFLOAT, tQUALITYMODE, UTL_MULTI_TUNER_DATA>
{
public:
    using Base = snd3TunerModule<tFLOAT, tQUALITYMODE, UTL_MULTI_TUNER_DATA>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kHistory = 8192;        // decimated samples per spectrum
    static constexpr int kHalf = kHistory / 2;   // bins of the spectrum
    static constexpr int kBufferLength = kHistory + 10;
    // The six open strings of a guitar in standard tuning: E 2, A 2, D 3, G 3, B 3, E 4.
    static constexpr std::int32_t kStandardTuning[OVX_STRING_COUNT] = {19, 24, 29, 34, 38, 43};

    // Construction thread; allocates the transform, the window and the three arrays.
    explicit utl_multi_tuner(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_multi_tuner)

    const char* moduleName() override { return "utl_multi_tuner"; }

    // Under the engine lock: the note table from the stored reference, the results cleared, the
    // filters and the decimation set up for the rate, the stored switch applied.
    void OnPrepare() override;

    // Besides the base's: each string's note (212 + 2s, held to the table and "-"), and the
    // read-outs of its cents (211 + 2s) and ratio (223 + s).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // Ids 212 + 2s: the name of string s's note ("-" for none).
    bool getStringParameter(int id, wxString* value) override;

    // Not part of the interface: what the panel and the tests read.
    // The note index string s uses: the stored one, held to 0..96.
    int stringNote(int s) const { return std::clamp<std::int32_t>(this->m_preset.notes[s], 0, OVX_NO_NOTE); }
    tFLOAT cents(int s) const { return m_cents[s]; }
    tFLOAT ratio(int s) const { return m_ratio[s]; }
    int decimation() const { return m_iDecimation; }
    int hop() const { return m_iHop; }
    int analyses() const { return m_iAnalyses; }

private:
    void writeDefaults() override;
    void analyse(const tFLOAT* x, int frames) override;
    void analyseStrings();

    std::unique_ptr<FFTReal<tFLOAT>> m_fft;
    std::unique_ptr<AnalysisWindow<tFLOAT>> m_window;
    ovxcSampleBuffer<tFLOAT> m_history;   // the last decimated samples, oldest first
    ovxcSampleBuffer<tFLOAT> m_windowed;  // the history through the window
    ovxcSampleBuffer<tFLOAT> m_spectrum;  // the transform, then its magnitudes
    int m_iFill = 0;

    // Audio thread: the analysis.
    Filter m_preFilter;          // low pass 600 Hz
    Filter m_highPass;           // 80 Hz
    Filter m_decimationLowPass;  // 2500 Hz
    float m_decimatedRate = 5512.5f;
    int m_iDecimation = 8;  // N: one sample in N enters the history
    int m_iCountdown = 8;
    int m_iHop = 256;       // decimated samples between two analyses
    int m_iAnalyses = 0;    // since OnPrepare
    tFLOAT m_cents[OVX_STRING_COUNT] = {};
    tFLOAT m_ratio[OVX_STRING_COUNT] = {};
};

extern template class utl_multi_tuner<float, 0>;
extern template class utl_multi_tuner<double, 1>;

void utl_multi_tuner_register(ovxModuleCoreList& cores);
