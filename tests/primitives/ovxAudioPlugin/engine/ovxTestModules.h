// Test support shared by the engine, chain and preset tests: a scratch installation folder, two
// tiny modules built on ovxcModuleCore, and a complete engine without product identity or editor.
#pragma once

#include "ovxFormatWrapper.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxSplitter.h"
#include "ovxTrace.h"
#include "ovxTraceCapture.h"
#include "ovxcGenericNative.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

// A fresh installation folder for one test: the environment variable the installation lookup
// reads first points at it, and the process-wide paths are set from it. Removed afterwards.
class ovxTestInstallation
{
public:
    ovxTestInstallation()
    {
        static wxInitializer toolkit;  // the path lookups need wxWidgets' application traits
        const char* base = std::getenv("SONDERIX_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sonderix-engine-XXXXXX";
        char* made = mkdtemp(pattern.data());
        m_path = made ? wxString(made) : wxString();
        setenv("SONDERIX_INSTALLATION_DIR", m_path.mb_str(), 1);
        // The folder holds only what a test puts there (linkFactoryContent links the build's).
        static const wxString bare;
        ovxSetFactoryFolderForTests(&bare);
        ovxGetInstallationDir("Sonderix Gen 3.N", "Velkor Electronics");
        ovxMakeInstallationPath("");
    }
    ~ovxTestInstallation()
    {
        if (m_path.empty())
            return;
        // The links of linkFactoryContent go first: the content they lead to is not ours.
        for (const char* folder : {"impulses", "reverbs", "speakers"})
        {
            const std::string link = std::string(m_path.utf8_str()) + "/" + folder;
            char target[8];
            if (::readlink(link.c_str(), target, sizeof target) >= 0)
                ::unlink(link.c_str());
        }
        wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
    }
    ovxTestInstallation(const ovxTestInstallation&) = delete;
    ovxTestInstallation& operator=(const ovxTestInstallation&) = delete;

    const wxString& path() const { return m_path; }
    wxString file(const wxString& name) const { return m_path + "/" + name; }
    // Makes the build's factory content (cabinet and reverb impulses, speaker models) part of the
    // folder, as an installation holds it: links to the build's data folder, read only.
    void linkFactoryContent() const
    {
#ifdef OVX_TEST_BINARY_DIR
        for (const char* folder : {"impulses", "reverbs", "speakers"})
        {
            const std::string source = std::string(OVX_TEST_BINARY_DIR) + "/bin/data/" + folder;
            const std::string target = std::string(m_path.utf8_str()) + "/" + folder;
            if (wxDirExists(wxString::FromUTF8(source)))
                (void)::symlink(source.c_str(), target.c_str());
        }
#endif
    }
    // Writes a text file into the folder (e.g. "options.ini").
    void write(const wxString& name, const std::string& text) const
    {
        wxFile out(file(name), wxFile::write);
        out.Write(text.data(), text.size());
    }

private:
    wxString m_path;
};

// The preset record of the test modules: 100 bytes, as a module's own data block.
struct OVX_TEST_GAIN_RECORD
{
    float gain;               // parameter 0 ("Preamp Gain"), linear
    std::int32_t clean;       // parameter 4 ("Clean"), switch word
    std::int32_t type;        // parameter 14 (an int parameter)
    std::uint8_t filler[88];
};
static_assert(sizeof(OVX_TEST_GAIN_RECORD) == 100);

// A stereo gain module. Counts what the engine does to it.
template <typename tFLOAT, int tQUALITYMODE>
class ovxTestGainModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;

    explicit ovxTestGainModule(Sn_miscNativeAccess* engine) : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
    {
        setPresetBlock(nullptr, 0);
        if (whileMade)
            whileMade();
    }
    OVX_MODULE_CREATE_FUNCTION(ovxTestGainModule)
    ~ovxTestGainModule() override
    {
        if (onDestroy)
            onDestroy(this);
    }

    const char* moduleName() override { return "test_gain"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }

    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        ++processCalls;
        lastFrames = frames;
        lastChannels = channelCount;
        for (int c = 0; c < channelCount && c < 2; ++c)
        {
            firstSample[c] = frames > 0 ? static_cast<double>(buffers[c].data[0]) : 0.0;
            for (int i = 0; i < frames; ++i)
            {
                const double taken = std::fabs(static_cast<double>(buffers[c].data[i]));
                largestInput = std::max(largestInput, std::isnan(taken) ? HUGE_VAL : taken);
                buffers[c].data[i] *= static_cast<tFLOAT>(m_record.gain);
            }
        }
    }
    void OnPrepare() override { ++prepareCalls; }
    void OnUnprepare() override { ++unprepareCalls; }
    void OnMidiMessage(int, int, int) override { ++midiMessages; }

    bool setPresetBlock(const unsigned char* data, int size) override
    {
        ++presetBlockCalls;
        lastPresetBlockSize = size;
        if (data == nullptr)
        {
            std::memset(&m_record, 0, sizeof(m_record));
            m_record.gain = 1.0f;
            return true;
        }
        const int n = size < static_cast<int>(sizeof(m_record)) ? size : static_cast<int>(sizeof(m_record));
        std::memcpy(&m_record, data, static_cast<std::size_t>(n < 0 ? 0 : n));
        return true;
    }
    int presetDataSize() override { return static_cast<int>(sizeof(m_record)); }
    unsigned char* OnGetPreset() override
    {
        unsigned char* copy = new unsigned char[sizeof(m_record)];
        std::memcpy(copy, &m_record, sizeof(m_record));
        return copy;
    }
    bool setParameter(int id, float f, int i, bool b) override
    {
        switch (id)
        {
        case 0: m_record.gain = f; return true;
        case 4: m_record.clean = b ? 2006 : 0; return true;
        case 14: m_record.type = i; return true;
        default: return false;
        }
    }
    bool getParameter(int id, float* f, int* i, bool* b) override
    {
        switch (id)
        {
        case 0: *f = m_record.gain; return true;
        case 4: *b = m_record.clean == 2006; return true;
        case 14: *i = m_record.type; return true;
        default: return false;
        }
    }

    OVX_TEST_GAIN_RECORD m_record;
    std::function<void(ovxTestGainModule*)> onDestroy;  // called from the destructor
    static inline std::function<void()> whileMade;      // called from every constructor, when set
    int processCalls = 0;
    int lastFrames = -1;
    int lastChannels = -1;
    double firstSample[2] = {0.0, 0.0};
    double largestInput = 0.0;  // the largest magnitude it took in; a NaN counts as infinite
    int prepareCalls = 0;
    int unprepareCalls = 0;
    int midiMessages = 0;
    int presetBlockCalls = 0;
    int lastPresetBlockSize = -1;
};

// A module that takes one channel only (a tuner, a mono pedal).
template <typename tFLOAT, int tQUALITYMODE>
class ovxTestMonoModule : public ovxTestGainModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxTestGainModule<tFLOAT, tQUALITYMODE>::ovxTestGainModule;
    OVX_MODULE_CREATE_FUNCTION(ovxTestMonoModule)
    const char* moduleName() override { return "test_mono"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }
};

// What a blow-up module emits: its input, one bad value in the middle of every block, or an
// overload: every sample +-overloadPeak, alternating, for overloadBlocks blocks, after which it
// behaves by itself.
enum class ovxBlowUp
{
    behave,
    notANumber,
    infinity,
    huge,  // 1e30
    overload,
};

// A gain module that can be told to blow up on demand, as a module with a fault would. Its output
// runs through a recursive state (a slow average of its own output, added times zero) the way a
// filter's would: after a NaN or an infinity it keeps giving NaN, even once told to behave, until it
// is prepared again. After 1e30 or an overload its state stays finite, so it plays again by itself.
template <typename tFLOAT, int tQUALITYMODE>
class ovxTestBlowUpModule : public ovxTestGainModule<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxTestGainModule<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Base::Buffer;
    using Base::Base;
    OVX_MODULE_CREATE_FUNCTION(ovxTestBlowUpModule)

    const char* moduleName() override { return "test_blowup"; }

    void OnPrepare() override
    {
        Base::OnPrepare();
        m_state = 0;
    }
    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        Base::processBlock(buffers, frames, channelCount);
        const ovxBlowUp how = mode.load();
        const tFLOAT bad = how == ovxBlowUp::notANumber ? std::numeric_limits<tFLOAT>::quiet_NaN()
                           : how == ovxBlowUp::infinity ? std::numeric_limits<tFLOAT>::infinity()
                                                        : tFLOAT(1e30);
        const tFLOAT peak = tFLOAT(overloadPeak.load());
        for (int c = 0; c < channelCount && c < 2; ++c)
        {
            tFLOAT* x = buffers[c].data;
            if (how == ovxBlowUp::overload)
                for (int i = 0; i < frames; ++i)
                    x[i] = (i % 2 == 0) == m_bPositiveFirst ? peak : -peak;
            else if (how != ovxBlowUp::behave && frames > 0)
                x[frames / 2] = bad;
            for (int i = 0; i < frames; ++i)
            {
                x[i] += tFLOAT(0) * m_state;
                m_state = tFLOAT(0.999) * m_state + tFLOAT(0.001) * x[i];
            }
        }
        if (how == ovxBlowUp::overload)
        {
            // The signs keep alternating across blocks of odd length.
            m_bPositiveFirst = (frames % 2 == 0) == m_bPositiveFirst;
            if (--overloadBlocks <= 0)
                mode = ovxBlowUp::behave;
        }
    }
    bool stateIsFinite() const { return std::isfinite(static_cast<double>(m_state)); }

    std::atomic<ovxBlowUp> mode{ovxBlowUp::behave};
    std::atomic<double> overloadPeak{1e37};
    std::atomic<int> overloadBlocks{1};  // blocks of the overload still to come

private:
    tFLOAT m_state = 0;
    bool m_bPositiveFirst = true;
};

// "test_gain", "test_mono", the three routing modules, then "test_blowup".
inline void ovxRegisterTestModules(ovxModuleCoreList& cores)
{
    cores.push_back(MODULE_CORE_INFO("test_gain", OVX_CATEGORY_EFFECTS, THE_MODULE_ALLOCATORS(ovxTestGainModule)));
    cores.push_back(MODULE_CORE_INFO("test_mono", OVX_CATEGORY_STOMPBOXES, THE_MODULE_ALLOCATORS(ovxTestMonoModule)));
    utl_splitter_register(cores);
    cores.push_back(MODULE_CORE_INFO("test_blowup", OVX_CATEGORY_EFFECTS, THE_MODULE_ALLOCATORS(ovxTestBlowUpModule)));
}

// A complete engine without product identity and without an editor; its catalogue holds the
// test modules. Exposes what tests need to set up and observe.
template <typename tFLOAT, int tQUALITYMODE>
class ovxTestEngine : public ovxcGenericNative<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxcGenericNative<tFLOAT, tQUALITYMODE>;
    using Module = typename Base::Module;
    using Sample = tFLOAT;
    static constexpr int QualityMode = tQUALITYMODE;
    using GainModule = ovxTestGainModule<tFLOAT, tQUALITYMODE>;

    explicit ovxTestEngine(ovxFormatWrapper* host) : Base(host)
    {
        initStockParameters(this->m_stockParameters, this->m_automatableParameters);
    }
    ~ovxTestEngine() override { this->deleteCurrentModules(this->m_paramMap, this->m_modules); }

    ovxEditorSize getEditorSize() override { return {}; }
    wxString getLibraryCredits() override { return wxString(); }
    wxString getContributorCredits() override { return wxString(); }
    wxString getUserGuideFileName() override { return wxString(); }
    void OnOpenAbout(wxWindow*) override {}
    wxString getProgramTypeName() override { return "Snd3program"; }
    ovxEditorAccess* OnCreateGUI(wxWindow*) override { return nullptr; }
    void OnDestroyGUI() override {}
    void OnRefreshGUI() override {}
    const char* getChunkTag() override { return "SX2a"; }
    bool isKnownChunkTag(const char* tag) override
    {
        return tag && (std::strncmp(tag, "SX2a", 4) == 0 || std::strncmp(tag, "SX3a", 4) == 0);
    }
    void LoadModuleCoreCategories() override {}
    void LoadModuleCoreList() override { ovxRegisterTestModules(this->m_moduleCoreList); }

    // Appends a new, prepared module of a catalogue entry directly (no chain operation involved).
    Module* appendModule(int catalogueIndex)
    {
        ovxCriticalSectionLocker lock(this->m_engineLock);
        Module* module = this->createNewModule(catalogueIndex, false);
        if (module)
        {
            this->m_modules.push_back(module);
            module->prepare();
        }
        return module;
    }
    // Runs processChain on given channel contents (one or two channels), as block processing does.
    void runChain(float* left, float* right, int frames)
    {
        const int channels = right ? 2 : 1;
        this->m_iChannels = channels;
        this->m_iBlockChannels = channels;
        this->reserveBlockFrames(frames);
        float* in[2] = {left, right};
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                this->m_channelBuffers[c].data[i] = static_cast<tFLOAT>(in[c][i]);
        this->m_bBlockInvalid = false;
        {
            ovxCriticalSectionLocker lock(this->m_engineLock);
            this->processChain(frames);
        }
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                in[c][i] = static_cast<float>(this->m_channelBuffers[c].data[i]);
    }
    void setLimiterGain(tFLOAT gain) { this->m_limiterGain = gain; }
    tFLOAT limiterActivityValue() const { return this->m_limiterActivity.load(); }
    tFLOAT limiterRelease() const { return this->m_limiterRelease.load(); }
    tFLOAT inputPeak() const { return this->m_inputPeak.load(); }
    void setOutputMeterValue(tFLOAT value) { this->m_outputMeter = value; }
    // The mix-down build's x4 converter, channel c's two sections each way.
    const ovxcResamplerSection (&upsampler(int c) const)[2] { return this->m_upsampler[c]; }
    const ovxcResamplerSection (&downsampler(int c) const)[2] { return this->m_downsampler[c]; }
    CHAIN_BUFFERS<tFLOAT>& branchA() { return this->m_branchA; }
    CHAIN_BUFFERS<tFLOAT>& branchB() { return this->m_branchB; }
    // Skips the slow start of a fresh engine: both ramps at full level.
    void finishRamps() { setRamps(1, 1); }
    void setRamps(tFLOAT start, tFLOAT end)
    {
        this->m_startRamp = start;
        this->m_endRamp = end;
    }
};

// An engine ready for a test: scratch installation, recording message boxes, the standalone
// host's wrapper and a post-constructed engine.
template <typename tENGINE>
struct ovxTestEngineHarness
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    tENGINE engine{&wrapper};
    ovxTestEngineHarness() { engine.postCtor(-1, -1); }
};

