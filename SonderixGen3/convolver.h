#pragma once
// The cabinet module: plays the signal through a recorded speaker cabinet by convolving it, sample
// by sample, with an impulse response chosen by file name under the folder "impulses", adds the
// loudspeaker's distortion, bass and treble shelves, and two bands taken from the dry signal
// (bottom and brilliance). It is also the chain's default cabinet: an amplifier model names the
// file, and the editor puts a convolver after it with that file (convolverInsertDefaultCabinet).
//
// Threads: every operation runs under the engine lock, the processing on the audio thread. A new
// impulse name is read and conditioned before the lock is taken, and only the finished convolver
// is handed over under it.

#include "ovxModuleCoreInfo.h"
#include "ovxcConvolver.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
#include "speaker_dist.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class Sn_miscNativeAccess;

// The module's stored settings: 1132 bytes, little-endian, kept byte for byte in programs, banks
// and module presets. Switch words hold 2006 for on.
struct convolverPresetBlock
{
    std::uint8_t impulseName[1024];   // big-endian UTF-32, at most 255 characters and a zero unit
    std::int32_t relativePath;        // 2006: the name is below the folder "impulses"
    std::int32_t halfRate;            // 2006: the impulse runs at half the sample rate
    std::int32_t hiRes;               // 2006: trimmed at -48 dB instead of -32 dB
    float bassDb;                     // parameter 150
    float trebleDb;                   // parameter 152
    speakerDistRecord dist;           // parameters 173 and 174
    float bottom;                     // parameter 155
    float brilliance;                 // parameter 154
    float bassFrequency;              // Hz
    float trebleFrequency;            // Hz
    float brillianceFrequency;        // Hz
    float bottomFrequency;            // Hz
    std::uint8_t reserved[40];
};
static_assert(sizeof(convolverPresetBlock) == 1132);
static_assert(offsetof(convolverPresetBlock, relativePath) == 1024);
static_assert(offsetof(convolverPresetBlock, bassDb) == 1036);
static_assert(offsetof(convolverPresetBlock, dist) == 1044);
static_assert(offsetof(convolverPresetBlock, bottom) == 1068);
static_assert(offsetof(convolverPresetBlock, bottomFrequency) == 1088);
static_assert(offsetof(convolverPresetBlock, reserved) == 1092);

// Parameter ids of the cabinet module (beside the shared 150, 152, 173 and 174).
constexpr int OVX_PARAM_IMPULSE_NAME = 116;      // text
constexpr int OVX_PARAM_CABINET_HALF_RATE = 117; // bool
constexpr int OVX_PARAM_IMPULSE_RELATIVE = 118;  // bool
constexpr int OVX_PARAM_CABINET_HIRES = 119;     // bool
constexpr int OVX_PARAM_BASS_ADJUST = 150;
constexpr int OVX_PARAM_TREBLE_ADJUST = 152;
constexpr int OVX_PARAM_BRILLIANCE = 154;
constexpr int OVX_PARAM_BOTTOM = 155;
constexpr int OVX_PARAM_STRESS_A = 173;
constexpr int OVX_PARAM_STRESS_B = 174;

// The gain in dB a stored "Bass adjust" or "Treble adjust" gives its shelf: sanitised, a value
// beyond +-1000 dB counts as 0 (as the filter designs count it), the rest is held to the stock
// range +-16 dB, so a damaged program cannot make the cabinet or speaker module blast.
float ovxShelfAdjustDb(float stored) noexcept;

// One coefficient page of a module's tweak dialog: a float of the preset block edited between two
// bounds with the control's taper ("fLog"; negative: linear).
struct ovxCoefficientPage
{
    const char* label;
    std::size_t offset;   // of the float inside the preset block
    float minimum;
    float maximum;
    float taper;
};

// The microphone names as impulse file names carry them, each with the form of the name under
// which a missing file is looked for instead; tried in this order, matched case-sensitively.
struct ovxMicrophoneRewrite
{
    const char* find;
    const char* replace;
};
inline constexpr ovxMicrophoneRewrite kMicrophoneRewrites[12] = {
    {"sm57", "sx57"},   {"SM57", "sx57"}, {"md441", "mdx441"}, {"m160", "mx160"},
    {"at4050", "atx4050"}, {"sm7", "sx7"}, {"c414", "cx414"},   {"u87", "ux87"},
    {"bm3", "bmx3"},    {"md421", "mdx421"}, {"NT2A", "nt2ax"}, {"nt2a", "nt2ax"},
};

// Where a stored impulse name leads. Any thread; reads the file system only.
struct ovxCabinetImpulseChoice
{
    wxString path;           // the file to load (the path as first built when nothing was found)
    wxString name;           // the stored name that goes with it (rewritten when a row found it)
    bool found = false;      // a regular file exists at path
    bool rewritten = false;  // a microphone row gave the name
    ovxImpulseStatus status = ovxImpulseStatus::ok;   // of the path rules (relative names stay inside)
};

// The file a stored name stands for: with `relative`, below `folder` ("<installation>/impulses/");
// otherwise the name is a full path. When nothing is there, the microphone rows are tried on the
// name (never on the folder part), the first existing candidate wins.
ovxCabinetImpulseChoice ovxChooseCabinetImpulse(const wxString& folder, const wxString& name, bool relative);

template <typename tFLOAT, int tQUALITYMODE>
class convolver : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Convolver = ovxcConvolver<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kPresetSize = static_cast<int>(sizeof(convolverPresetBlock));
    static constexpr int kReservedFrames = 8192;   // work buffers sized at prepare (mix-down blocks)
    static constexpr const char* kDefaultImpulse = "Default 4x12.ewav";
    static const ovxCoefficientPage kTweakPages[4];

    // Construction thread: the block's defaults; nothing is loaded before the first prepare.
    explicit convolver(Sn_miscNativeAccess* engine);
    ~convolver() override;
    OVX_MODULE_CREATE_FUNCTION(convolver)

    const char* moduleName() override { return "convolver"; }
    int moduleCategory() override { return OVX_CATEGORY_SPEAKERS; }
    int maxChannels() override { return 1; }
    bool hasDefaultCabinet() override { return true; }
    // GUI thread: the name below the impulse folder becomes the cabinet (relative path on).
    void loadDefaultCabinet(const wxString& name) override;

    // Under the engine lock: checks the corner frequencies, loads the impulse, designs the filters,
    // sizes the work buffers and re-applies the distortion and band parameters.
    void OnPrepare() override;
    // Under the engine lock: the convolver goes (the next prepare loads the file again).
    void OnUnprepare() override;
    // Audio thread, under the engine lock; allocates nothing (a block longer than kReservedFrames
    // goes through in pieces of that length).
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setPresetBlock(const unsigned char* data, int size) override;
    int presetDataSize() override { return kPresetSize; }
    unsigned char* OnGetPreset() override;
    void OnWritePreset(unsigned char* data) override { std::memcpy(data, &m_block, kPresetSize); }
    // 116: the impulse name. A name of more than 255 characters, or one whose file cannot be loaded
    // (missing, not an impulse, silent), is refused: the user is told, the cabinet and its name stay.
    bool setString(int id, const wxString& value) override;
    // 117 and 119 (half rate, high resolution) load the impulse again, the file read off the lock.
    bool setBool(int id, bool value) override;
    bool setStringParameter(int id, const wxString& value) override;
    bool getStringParameter(int id, wxString* value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Not part of the interface.
    const convolverPresetBlock& block() const { return m_block; }
    const Convolver* impulse() const { return m_pConvolver.get(); }
    const speaker_dist<tFLOAT, tQUALITYMODE>& distortion() const { return m_speakerDist; }
    const Filter& bassFilter() const { return m_bassFilter; }
    const Filter& trebleFilter() const { return m_trebleFilter; }
    tFLOAT brillianceGain() const { return m_brillianceGain; }
    tFLOAT bottomGain() const { return m_bottomGain; }
    bool halfRate() const { return m_halfRate; }
    // Under the engine lock: the impulse load sequence (also run by a new name and by 117 and 119).
    void loadImpulse();
    // The brilliance and bottom mix gains for a control value (single precision in both builds).
    static float brillianceGainFor(float value) noexcept;
    static float bottomGainFor(float value) noexcept;

private:
    // processBlock over at most kReservedFrames frames.
    void processPiece(Buffer* buffers, int frames, int channelCount);
    // What a load depends on, taken under the lock so that the file can be read without it.
    struct LoadRequest
    {
        wxString name;
        bool relative = true;
        float rate = 0;
        float trimDb = 0;
        bool operator==(const LoadRequest& other) const = default;
    };
    LoadRequest currentRequest() const;
    LoadRequest requestFor(bool halfRate, bool hiRes) const;
    static std::unique_ptr<Convolver> build(const LoadRequest& request, ovxCabinetImpulseChoice& choice);
    // The convolver built off the lock for this request, or a new one built now.
    std::unique_ptr<Convolver> take(const LoadRequest& request, ovxCabinetImpulseChoice& choice);
    // Puts a convolver in place (the old one retired) and designs the band filters for it.
    void install(std::unique_ptr<Convolver> fresh, const ovxCabinetImpulseChoice& choice);
    void writeDefaults();
    void setupBandFilters();
    void setupToneFilters();
    float rate() { return this->getHostSampleRate(); }

    std::unique_ptr<Convolver> m_pConvolver;   // null until the first load, and after an unprepare
    Filter m_bassFilter;
    Filter m_trebleFilter;
    speaker_dist<tFLOAT, tQUALITYMODE> m_speakerDist;
    convolverPresetBlock m_block;
    bool m_halfRate = false;
    Buffer m_work[2];                          // the unhalved input of each channel, then its bottom band
    Buffer m_bands[2];                         // each channel's brilliance band
    Filter m_bottomFilter;
    Filter m_brillianceFilter;
    Filter m_topCutFilter;
    tFLOAT m_brillianceGain = 0;
    tFLOAT m_bottomGain = 0;
    int m_iLastChannels = 0;                   // the channel count of the previous block
    bool m_bLastNameRefused = false;           // the last name given through 116 was not taken
    // A convolver built off the lock for a request, taken by the next loadImpulse that matches it;
    // and the one it replaced, freed after the lock is released.
    std::unique_ptr<Convolver> m_pPrebuilt;
    LoadRequest m_prebuiltRequest;
    ovxCabinetImpulseChoice m_prebuiltChoice;
    std::unique_ptr<Convolver> m_pRetired;
};

// Appends the cabinet module's catalogue record.
void convolver_register(ovxModuleCoreList& cores);

// GUI thread, after the engine created `amplifier` with a default cabinet file: puts a convolver
// right after it and hands it the file, unless the chain already holds a convolver or a speaker
// module (either counts as the chain's cabinet). True when a convolver was inserted.
bool convolverInsertDefaultCabinet(Sn_miscNativeAccess* engine, Sn_miscCoreAccess* amplifier, const wxString& file);
