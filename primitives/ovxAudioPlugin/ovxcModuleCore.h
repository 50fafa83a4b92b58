#pragma once
// The base of every module: on/off switch, channel mode, per-module output level, the two fade-in
// ramps that follow each prepare, the work buffers for outside callers, typed parameter access
// under the engine lock, guard words and the module preset blob.

#include "Sn_miscCoreAccess.h"
#include "ovxcHalfBandFilter.h"
#include "ovxcHalfRatePair.h"
#include "ovxcSampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class Sn_miscNativeAccess;

constexpr std::uint32_t OVX_GUARD_BYTES = 0xccfdfefa;
constexpr std::int32_t OVX_SWITCH_ON = 2006;        // the switch word of records and blobs
constexpr int OVX_PRESET_KIND_MODULE = 10;          // module preset files: no output level
constexpr int OVX_PRESET_KIND_CHAIN = 11;           // chain presets: with the output level
constexpr int OVX_PRESET_HEADER_MODULE = 8;
constexpr int OVX_PRESET_HEADER_CHAIN = 44;
constexpr float OVX_DB_SCALE = 8.656f;              // dB = 8.656 ln(x) throughout the program
constexpr float OVX_SILENT_DB = -3.4028235e38f;     // -FLT_MAX dB: gain 0
constexpr int OVX_FAULT_RESETS = 3;                 // resets of a failing module before it is switched off

// The host's rate, for a module whose chain runs at `rate` in the engine of `tQUALITYMODE`: the
// mix-down engine runs its chain at four times the host's rate, the real-time engine at it. Times
// and bands that a player hears are laid out over it, so that a render plays as the part did live.
template <int tQUALITYMODE> constexpr double ovxHostRateOf(double rate)
{
    return tQUALITYMODE == 1 ? rate * 0.25 : rate;
}

// Gain of a level in dB on the program's scale; -FLT_MAX dB and NaN give 0. Single precision.
float ovxDbToGain(float db);

// The range a level in dB is held to where it scales the signal: every control sets less (module
// output knobs +-15 dB, engine levels +-32 dB), while a damaged program or an odd host value
// (1e30 dB) would otherwise give an infinite gain.
constexpr float OVX_LEVEL_FLOOR_DB = -120.0f;
constexpr float OVX_LEVEL_CEILING_DB = 32.0f;
// A level held to that range. -FLT_MAX and -infinity stay the silent level (-FLT_MAX), NaN stays
// NaN (its gain is 0 by ovxDbToGain), every other value is clamped.
float ovxLimitLevelDb(float db);
// The gain of a module's stored or set level: sanitised (ovxCrackers::fixFloat: NaN and infinity
// read 0.5 dB, a subnormal 0 dB), held to the level range, then converted. Single precision.
float ovxStoredLevelGain(float db);

// The two bodies most modules share for their preset block. Copy-out: a new[] array holding the
// block's `size` bytes (the caller frees it). Copy-in: at most `blockSize` bytes of `data`
// (whatever size it is handed) over the start of the block; false, with nothing copied, without
// data (the module then writes its defaults).
unsigned char* ovxCopyPresetBlock(const void* block, int size);
bool ovxReadPresetBlock(void* block, int blockSize, const unsigned char* data, int size);

// The editor layer registers how a module gets its panel; without it modules have none.
using ovxModulePanelFactory =
    std::function<ovxModulePanelAccess*(Sn_miscCoreAccess* module, wxWindow* parent, int x, int y)>;
void ovxSetModulePanelFactory(ovxModulePanelFactory factory);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcModuleCore : public Sn_miscCoreAccess
{
public:
    using Buffer = ovxcSampleBuffer<tFLOAT>;

    // Construction thread. Builds the two half-band filters; the module starts unprepared, enabled,
    // at 0 dB, both fades pending, no panel.
    explicit ovxcModuleCore(Sn_miscNativeAccess* engine);

    // Sn_miscCoreAccess: what the core answers.
    int routingKind() override { return 0; }
    bool isActive() override { return m_bPrepared && m_bEnabled; }
    void setEnabledRaw(bool on) override
    {
        const bool wasOff = !m_bEnabled;
        m_bEnabled = on;
        if (on && wasOff)
            OnSwitchedOn();
    }
    bool setString(int id, const wxString& value) override;
    bool setBool(int id, bool value) override;
    bool setInt(int id, int value) override;
    bool setFloat(int id, float value) override;
    bool getArray(int id, float* destination, int count) override;
    bool getString(int id, wxString* value) override;
    bool getBool(int id, bool* value) override;
    bool getInt(int id, int* value) override;
    bool getFloat(int id, float* value) override;
    int getModulePresetSize(int kind) override;
    unsigned char* getModulePreset(int kind) override;
    // The same blob written into blob (getModulePresetSize(kind) bytes); false, with nothing
    // written, for a kind without one. Allocates nothing where the module writes its settings in
    // place (OnWritePreset).
    bool writeModulePreset(int kind, unsigned char* blob);
    bool resetModulePreset() override;
    bool setModulePreset(const unsigned char* blob, int size, int kind) override;
    void prepare() override;
    void unprepare() override;
    bool isPrepared() override { return m_bPrepared; }
    void clearGUI() override { m_pPanel = nullptr; }
    int getChannelMode() override { return m_iChannelMode; }
    void setChannelMode(int mode) override { m_iChannelMode = mode; }
    bool buildTweakPages(tweakModuleDialog*) override { return false; }
    void attachTonestackEditor(wxWindow*) override {}
    void attachTubeEditor(wxWindow*) override {}
    void attachMikingEditor(wxWindow*) override {}
    void attachSpeakersEditor(wxWindow*) override {}
    void attachCabinetBoxEditor(wxWindow*) override {}
    wxWindow* attachFilterEditor(wxWindow*, int) override { return nullptr; }
    float getModulationLevel() override { return 0.0f; }
    float getHostSampleRate() override;
    void skipProcessing() override;
    void resumeProcessing() override;
    void lockEngine() override;
    void unlockEngine() override;
    void processFloat(float** channels, int frames, int channelCount) override;
    void processDouble(double** channels, int frames, int channelCount) override;
    wxString getDefaultCabinetFile() override { return wxString(); }
    bool hasDefaultCabinet() override { return false; }
    void loadDefaultCabinet(const wxString&) override {}
    void refreshGUI() override;

    // Audio thread, under the engine lock; no allocation. The module's 100 ms fade-in after each
    // prepare, on the input side (input true) or the output side.
    virtual void applyFades(Buffer* buffers, int frames, int channelCount, bool input);

    ~ovxcModuleCore() override;

    void resetChannelMode() override { setChannelMode(maxChannels()); }
    void OnPrepare() override {}
    void OnUnprepare() override {}
    // Asks the editor layer's panel factory; null without one.
    ovxModulePanelAccess* createPanel(wxWindow* parent, int x, int y) override;

    // Audio thread, under the engine lock; no allocation. The module's DSP, in place.
    virtual void processBlock(Buffer* buffers, int frames, int channelCount);
    // Audio thread: the merge module writes the mix of both branches into the main path.
    virtual void mergeBranches(Buffer* branchA, Buffer* branchB, Buffer* mainPath, int frames, int channelCount);

    void OnMidiMessage(int, int, int) override {}
    bool acceptsOlderPresets() override { return false; }
    bool isPresetSizeAcceptable(int size) override { return presetDataSize() >= size; }
    // The module's settings, presetDataSize() bytes, written into data: here a copy from
    // OnGetPreset, which allocates; a module that keeps its settings in one block writes it in place.
    virtual void OnWritePreset(unsigned char* data);
    bool setStringParameter(int, const wxString&) override { return false; }
    bool setParameter(int, float, int, bool) override { return false; }
    bool getArrayParameter(int, float*, int) override { return false; }
    bool getStringParameter(int, wxString*) override { return false; }
    bool getParameter(int, float*, int*, bool*) override { return false; }
    int maxChannels() override { return 2; }
    std::atomic<bool>& debugSwitch() override { return m_debugSwitch; }
    std::atomic<float>& tweakFactor() override { return m_tweakFactor; }

    // Not part of the interface.

    // ---- faults: the engine found the module's output not finite or far above full scale ----
    // The same thread also prepares a module again at its own request (no fault).
    enum class FaultAction
    {
        none,
        reset,      // OnUnprepare and OnPrepare again, fades as after a prepare
        switchOff,  // the module kept failing: it is switched off
        prepare,    // as reset, asked for by the module itself, and no fault
    };
    // Audio thread, engine lock held: one more fault in a run of faulty blocks. Asks for a reset
    // the first OVX_FAULT_RESETS times and to switch the module off after that; answers the action
    // asked for, or none while one is still pending or the module was given up.
    FaultAction noteFault();
    // Audio thread: the run of faulty blocks is over; the next fault asks for a reset again.
    void clearFaults() { m_iFaultCount = 0; }
    // Audio thread, in the module's own block: has the module prepared again, off the audio thread,
    // as a fault's reset is and without counting as a fault (something it plays with changed in a
    // way only a preparation can serve). Nothing when an action is pending already.
    void askPreparation()
    {
        FaultAction none = FaultAction::none;
        m_bPreparationAsked = m_pendingFault.compare_exchange_strong(none, FaultAction::prepare) || m_bPreparationAsked;
    }
    // Audio thread, the engine after the module's block: whether the block asked for a preparation
    // (once for each asking).
    bool takePreparationAsk() { return std::exchange(m_bPreparationAsked, false); }
    FaultAction pendingFaultAction() const { return m_pendingFault.load(); }
    // Audio thread, engine lock held: the engine ran one channel (its host handed one) and runs
    // two again, while the module plays two. Its second channel still holds what it played before
    // the engine went to one (a reverb's tail of a note long gone): the module is prepared again
    // off the audio thread, as at its own request, and until then the engine plays its first
    // channel's output on both sides, so that nothing of that comes out.
    void awaitSecondChannel()
    {
        askPreparation();
        m_bSecondChannelPending = m_pendingFault.load() != FaultAction::none;
    }
    // Audio thread, engine lock held: whether the module waits for that preparation.
    bool isSecondChannelPending() const { return m_bSecondChannelPending; }
    // Any thread but the audio thread; takes the engine lock and may allocate. Carries out the
    // pending action and answers it: a reset runs OnUnprepare and OnPrepare again (an unprepared
    // module is left to its next prepare) and restarts the fades; switching off clears the on/off
    // switch and asks the panel to show it.
    FaultAction handleFault();

    // Reports corrupt guard words (trace lines and one message box); the caller goes on.
    void checkGuardBytes(const char* operation);
    // Traces each corrupt guard word to the session log and answers whether there was one; shows
    // no box (a module being deleted has nobody left to act on one).
    bool traceCorruptGuardBytes();
    // GUI thread, under the engine lock: destroys the panel and checks the guard words.
    void destroyGUI();
    ovxModulePanelAccess* getPanel() const { return m_pPanel; }
    void setPanel(ovxModulePanelAccess* panel) { m_pPanel = panel; }
    Sn_miscNativeAccess* getEngine() const { return m_pEngine; }
    bool isEnabled() const { return m_bEnabled; }
    tFLOAT getOutputLevel() const { return m_outputLevel; }
    tFLOAT getOutputGain() const { return m_outputGain; }
    bool isOutputLevelActive() const { return m_bOutputLevelActive; }
    bool isInputFadePending() const { return m_bInputFadePending; }
    bool isOutputFadePending() const { return m_bOutputFadePending; }
    Buffer* getWorkBuffers() { return m_workBuffers; }
    ovxcHalfBandFilter<tFLOAT, tQUALITYMODE>& halfBandFilter(int index) { return index == 0 ? m_halfBandUp : m_halfBandDown; }

    // ---- half-rate processing of a module's own signal path (see ovxcHalfRatePair.h) ----
    // Audio thread, no allocation. Decimates channel c (0 or 1) of a block of N samples in place
    // and answers the number of half-rate samples; the state starts over at every prepare.
    std::int32_t decimateByTwo(tFLOAT* data, std::int32_t frames, int channel) noexcept
    {
        return ovxcDecimateByTwo(data, frames, channel, m_halfBandDown, m_carrySample[channel], m_carryPending[channel]);
    }
    // Audio thread, no allocation. Expands the `halfCount` half-rate samples that decimateByTwo
    // answered for this block back to `frames` samples of channel c, in place.
    void interpolateByTwo(tFLOAT* data, std::int32_t frames, std::int32_t halfCount, int channel) noexcept
    {
        ovxcInterpolateByTwo(data, halfCount, frames, channel, m_halfBandUp, m_holdSample[channel], m_holdPending[channel]);
    }
    // Owner's thread: both channels' pairing state as after a prepare (a carried zero waits). The
    // two half-band filters keep their histories; clearHalfRateFilters empties them.
    void clearHalfRateFilters() noexcept
    {
        m_halfBandUp.clearState();
        m_halfBandDown.clearState();
    }
    void resetHalfRateState() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            m_carrySample[c] = 0;
            m_holdSample[c] = 0;
            m_carryPending[c] = true;
            m_holdPending[c] = false;
        }
    }
    bool isCarryPending(int channel) const { return m_carryPending[channel]; }
    bool isHoldPending(int channel) const { return m_holdPending[channel]; }

protected:
    // Sets the output level in dB, held to the level range, with its gain and flag (the one place
    // they change together).
    void setOutputLevelDb(float db);

    // Under the engine lock, when the on/off switch turns on a module that was off (its panel's
    // button, automation, a MIDI switch). While off the chain passed it over, so its memory still
    // holds what it played before it was switched off: a module that would play that back (a
    // delay's lines) forgets it here. No allocation; the module may be unprepared.
    virtual void OnSwitchedOn() {}

    template <typename tSAMPLE>
    void processThroughWorkBuffers(tSAMPLE** channels, int frames, int channelCount);

    std::uint32_t* pCheckGuardBytes00 = nullptr;
    std::uint32_t* pCheckGuardBytes01 = nullptr;
    std::uint32_t* pCheckGuardBytes02 = nullptr;
    std::uint32_t* pCheckGuardBytes03 = nullptr;

private:
    bool m_bPrepared = false;
    ovxModulePanelAccess* m_pPanel = nullptr;
    // Fade state: touched by the audio thread under the engine lock, re-armed by prepare.
    bool m_bInputFadePending = true;
    bool m_bOutputFadePending = true;
    tFLOAT m_inputFadeRamp = 0;
    tFLOAT m_outputFadeRamp = 0;
    tFLOAT m_outputLevel = 0;
    tFLOAT m_outputGain = 1;
    bool m_bOutputLevelActive = false;
    // Half-rate path: smoothing after the expansion, filtering before the pairing; carry and hold
    // state per channel (audio thread, reset by prepare).
    ovxcHalfBandFilter<tFLOAT, tQUALITYMODE> m_halfBandUp{4, false};
    ovxcHalfBandFilter<tFLOAT, tQUALITYMODE> m_halfBandDown{4, false};
    tFLOAT m_carrySample[2] = {0, 0};
    tFLOAT m_holdSample[2] = {0, 0};
    bool m_carryPending[2] = {true, true};
    bool m_holdPending[2] = {false, false};
    Buffer m_workBuffers[2];
    Sn_miscNativeAccess* m_pEngine;
    bool m_bEnabled = true;
    int m_iChannelMode = 2;
    // Faults: counted by the audio thread, the pending action carried out by another thread.
    int m_iFaultCount = 0;
    std::atomic<FaultAction> m_pendingFault{FaultAction::none};
    bool m_bPreparationAsked = false;   // audio thread only
    bool m_bSecondChannelPending = false;   // under the engine lock; cleared by any preparation
    std::atomic<bool> m_debugSwitch{false};
    std::atomic<float> m_tweakFactor{1.0f};
};

extern template class ovxcModuleCore<float, 0>;
extern template class ovxcModuleCore<double, 1>;
