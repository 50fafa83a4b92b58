#pragma once
// The front of the four-triode preamps pre_07 and pre_08: the signal input stage, an input triode,
// the volume pot (the gain knob, with a 1 nF bright capacitor), three triodes with fixed voicing
// shelves between them, and the tone stack. Each module adds its own voicing after the tone stack,
// the signal output filters and its output level.
//
// Threads: as its owner's. configure and the setters on the owner's preparation or parameter path,
// process on the audio thread, allocation-free.

#include "Snd3NumberedPreamp.h"
#include "ovxcSignalIO.h"

// The four tube records of the front, at the type-1 defaults with the front's overrides.
void snd3FourTriodeTubeDefaults(ovxcTubeRecord& input, ovxcTubeRecord& triode2, ovxcTubeRecord& triode3,
                                ovxcTubeRecord& triode4);
// The signal record's defaults: the stage's factory record at an input gain of 0.2.
void snd3FourTriodeSignalDefaults(ovxcSignalIORecord& record);

// A voicing shelf: centred first-order low or high shelf at Q 0.5, at a level in dB.
struct snd3VoicingShelf
{
    bool high;
    float hz, gainDb, levelDb;
};

// Designs a voicing shelf at the rate (the design holds the corner to 0.49 x rate).
template <typename tFLOAT, int tQUALITYMODE>
void snd3DesignVoicing(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT rate, const snd3VoicingShelf& shelf)
{
    if (shelf.high)
        filter.initHighShelfCentred(rate, tFLOAT(shelf.hz), tFLOAT(shelf.gainDb), tFLOAT(0.5f));
    else
        filter.initLowShelfCentred(rate, tFLOAT(shelf.hz), tFLOAT(shelf.gainDb), tFLOAT(0.5f));
    if (shelf.levelDb != 0.0f)
        filter.setLevelDb(tFLOAT(shelf.levelDb));
}

// The front's five voicing shelves, in chain order.
inline constexpr snd3VoicingShelf kSnd3FrontVoicing[5] = {
    {false, 90.0f, -2.2f, -0.75f},   // after the input triode
    {false, 25.0f, 0.6f, -3.15f},    // after triode 2
    {true, 6000.0f, -20.5f, -4.4f},  // after triode 3
    {true, 18000.0f, -4.0f, 0.0f},   // after that
    {false, 60.0f, 0.5f, 0.6f},      // after triode 4
};

template <typename tFLOAT, int tQUALITYMODE>
class snd3FourTriodeChain
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // The stored records the front configures from (inside the owner's block).
    struct Records
    {
        ovxcSignalIORecord* signal;
        ovxcTubeRecord* input;
        ovxcTubeRecord* triode2;
        ovxcTubeRecord* triode3;
        ovxcTubeRecord* triode4;
    };

    // The signal stage, the volume pot at the held gain and the four stages, at the rate. Owner's
    // preparation; the tube tables are allocated the first time.
    void configure(tFLOAT rate, const Records& records, float gain)
    {
        signal.prepare(rate, records.signal);
        volume.setup(rate, tFLOAT(1000000), tFLOAT(1e-9f), tFLOAT(snd3PreampKnob(gain) * 0.1f), tFLOAT(-1), true, 0);
        const float r = static_cast<float>(rate);
        input.configure(r, records.input);
        triode2.configure(r, records.triode2);
        triode3.configure(r, records.triode3);
        triode4.configure(r, records.triode4);
    }

    // The gain knob (held to 0..10) as the pot's position. Owner's parameter path.
    void setGain(float stored) { volume.setPosition(tFLOAT(snd3PreampKnob(stored) * 0.1f)); }

    // Audio thread: one sample through the front, up to and including the tone stack.
    tFLOAT process(tFLOAT x, int c) noexcept
    {
        x = voicing[0].processFirstOrder(input.process(signal.processInput(x, c), 1, c), c);
        x = volume.process(x, c);
        // The stage's output boosted by 1 dB and 0.25 dB, in double precision in both builds.
        x = tFLOAT(double(triode2.process(x, 1, c)) * 1.122465 * 1.029303);
        x = triode3.process(voicing[1].processFirstOrder(x, c), 1, c);
        x = voicing[3].processFirstOrder(voicing[2].processFirstOrder(x, c), c);
        x = voicing[4].processFirstOrder(triode4.process(x, 1, c), c);
        return tonestack.process(x, c);
    }

    // The tweak pages: the four stages, an arrow, the tone stack under `toneCaption`, the signal
    // stage. GUI thread.
    void addPages(tweakModuleDialog& dialog, const Records& records, ovxcTonestackRecord* tone, const char* toneCaption)
    {
        dialog.addTube(records.input, "Input stage", &input, 0, 0);
        dialog.advanceColumn();
        dialog.addTube(records.triode2, "Triode", &triode2, 0, 0);
        dialog.advanceColumn();
        dialog.addTube(records.triode3, "Triode", &triode3, 0, 0);
        dialog.advanceColumn();
        dialog.addTube(records.triode4, "Triode", &triode4, 0, 0);
        dialog.advanceColumn();
        dialog.addPicture("tweak_arrow_right.png", "", -1, -1);
        dialog.advanceColumn();
        dialog.addTonestack(tone, toneCaption, 0, -1, -1);
        dialog.advanceColumn();
        dialog.addSignalIO(records.signal, &signal);
    }

    // Clears memories that hold a NaN or an infinity.
    void clearNonFinite() noexcept
    {
        ovxcClearNonFiniteStages(signal.m_inputFilters, signal.m_outputFilters, input, triode2, triode3, triode4,
                                 tonestack, volume, voicing);
    }

    ovxcSignalIO<tFLOAT, tQUALITYMODE> signal;
    Tube input, triode2, triode3, triode4;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> volume;
    Filter voicing[5];  // their first-order sections run
};

// The module frame of pre_07 and pre_08 around the front: the gain (106), the preamp output level
// (28/249, compensated by a fixed 50 dB, the gain not entering it) and the tone knobs, the stored
// parameters re-applied at prepare, and the tweak pages. tBLOCK holds the fields `gain`, `levelDb`,
// `tonestack`, `signal`, `input`, `triode2`, `triode3` and `triode4`. A module adds its own ids
// through setOwnParameter and getOwnParameter.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3FourTriodePreamp : public snd3NumberedPreamp<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Frame = snd3NumberedPreamp<tFLOAT, tQUALITYMODE, tBLOCK>;

    // `name` and `toneCaption` are string literals.
    snd3FourTriodePreamp(Sn_miscNativeAccess* engine, const char* name, const char* toneCaption)
        : Frame(engine, name), m_toneCaption(toneCaption)
    {
    }

    // Under the engine lock.
    bool setParameter(int id, float value, int, bool) override
    {
        tBLOCK& block = this->m_preset;
        if (this->setToneKnob(id, value, block.tonestack, chain.tonestack))
            return true;
        switch (id)
        {
        case OVX_PARAM_PREAMP_GAIN_1:
            block.gain = value;
            chain.setGain(value);
            return true;
        case OVX_PARAM_PREAMP_LEVEL:
        case OVX_PARAM_PREAMP_LEVEL_OLD:
            block.levelDb = value;
            this->outputGain = tFLOAT(snd3AttenuationGain(snd3PreampLevelDb(value) - 50.0f));
            return true;
        default: return setOwnParameter(id, value);
        }
    }
    bool getParameter(int id, float* f, int*, bool*) override
    {
        const tBLOCK& block = this->m_preset;
        if (id == OVX_PARAM_PREAMP_GAIN_1)
            return this->readFloat(block.gain, f);
        return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f) || getOwnParameter(id, f);
    }

    // GUI thread.
    bool buildTweakPages(tweakModuleDialog* dialog) override
    {
        if (dialog == nullptr)
            return false;
        chain.addPages(*dialog, records(), &this->m_preset.tonestack, m_toneCaption);
        return true;
    }

    snd3FourTriodeChain<tFLOAT, tQUALITYMODE> chain;

protected:
    // A module's own float ids (none here).
    virtual bool setOwnParameter(int, float) { return false; }
    virtual bool getOwnParameter(int, float*) { return false; }

    typename snd3FourTriodeChain<tFLOAT, tQUALITYMODE>::Records records()
    {
        tBLOCK& block = this->m_preset;
        return {&block.signal, &block.input, &block.triode2, &block.triode3, &block.triode4};
    }

    // The front and the tone stack configured from the block at the rate. Under the engine lock.
    void configureFront(tFLOAT rate)
    {
        chain.configure(rate, records(), this->m_preset.gain);
        this->configureTonestack(chain.tonestack, rate, this->m_preset.tonestack);
    }

    // The stored level, tone knobs and gain through the core's setFloat, sanitised: the block then
    // holds sanitised values and every derived value is set. Under the engine lock.
    void reapplyStoredParameters()
    {
        const tBLOCK& block = this->m_preset;
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, ovxCrackers::fixFloat(block.levelDb));
        this->setFloat(OVX_PARAM_PREAMP_BASS, ovxCrackers::fixFloat(block.tonestack.bass));
        this->setFloat(OVX_PARAM_PREAMP_MIDDLE, ovxCrackers::fixFloat(block.tonestack.middle));
        this->setFloat(OVX_PARAM_PREAMP_TREBLE, ovxCrackers::fixFloat(block.tonestack.treble));
        this->setFloat(OVX_PARAM_PREAMP_GAIN_1, ovxCrackers::fixFloat(block.gain));
    }

private:
    const char* m_toneCaption;
};
