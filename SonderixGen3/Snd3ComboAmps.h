#pragma once
// The preamp voicing the two classic combos share between their preamp module and their amp model:
// the Heron 25's two channels and dry path around its spring send, and the Glowcrest's filters,
// tone stacks, pots and channel controls. Each module runs its own tubes, springs and power
// section around these.
//
// Threads: the design and control operations run in the owner's preparation or parameter path
// (under the engine lock); the per-sample steps on the audio thread, allocation-free.

#include "Snd3AmpModels.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3NamedPreamp.h"
#include "ovxcGenfilter.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"
#include "ovxTweakPages.h"
#include "ovxcDiodeGate.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTube3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The signal stage and the supply (empty, its taps at 0) of a combo from held copies of their
// records: a stage may repair its record, the block keeps what it holds. Owner's preparation.
template <typename tFLOAT, int tQUALITYMODE>
void snd3PrepareComboFront(float sampleRate, const ovxcSignalIORecord& signalRecord,
                           const ovxcPowerSupplyRecord& supplyRecord, ovxcSignalIO<tFLOAT, tQUALITYMODE>& signal,
                           ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply)
{
    const ovxcSignalIORecord io = snd3HeldSignalIO(signalRecord);
    signal.prepare(tFLOAT(sampleRate), &io);
    ovxcPowerSupplyRecord held = snd3HeldSupply(supplyRecord);
    supply.configure(tFLOAT(sampleRate), &held);
}

// ---- Heron 25 -------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
struct snd3Heron25Voicing
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // The clean channel's volume: the factor and the low shelf's gain (dB) and corner (Hz) of a
    // 250 kOhm pot between 680 kOhm and a 370 kOhm load, for a knob of 0..10.
    static void normalVolume(float knob, float& factor, float& shelfDb, float& shelfHz) noexcept
    {
        const float t = snd3PotTaper(knob, 0.3f);
        const float lower = 250000.0f * t;
        const float shunted = lower > 0.0f ? 1.0f / (1.0f / lower + 1.0f / 370000.0f) : 1.0f;
        const float upper = 250000.0f * (1.0f - t);
        const float ratio = shunted / (680000.0f + shunted + upper);
        factor = t;
        shelfDb = ratio > 0.0f ? OVX_DB_SCALE * std::log(ratio) : -FLT_MAX;
        shelfHz = 450.0f + 520.0f * t;
    }

    // The gain channel's pre gain: the divider ratio of a 1 MOhm pot at the 0.05 taper, its lower
    // leg loaded by 2.2 MOhm, and the corner (Hz) of the 470 pF low pass its legs drive.
    static void preGainNetwork(float knob, float& ratio, float& lowPassHz) noexcept
    {
        const float t = snd3PotTaper(knob, 0.05f);
        const float upper = (1.0f - t) * 1000000.0f;
        const float lower = 1000000.0f - upper;
        const float shunted = lower > 0.0f ? 1.0f / (1.0f / lower + 1.0f / 2200000.0f) : 1.0f;
        ratio = shunted / (upper + shunted);
        const float source = upper > 0.0f && shunted > 0.0f ? 1.0f / (1.0f / upper + 1.0f / shunted) : 1.0f;
        lowPassHz = 1.0f / (std::max(source, 1e-12f) * 6.283185f * 4.7e-10f);
    }

    // getParameter of the family's ids: 4 (clean channel) and 180 (boost) as switches; 106, 107, 250
    // (clean volume, pre and post gain), 244-246 (tone stack), 248 (output level) sanitised; 162
    // the stored springs' mix (sanitised) times 10. False for any other id, nothing written.
    static bool readParameter(const Heron25PresetBlock& block, int id, float* f, bool* b) noexcept
    {
        float value = 0.0f;
        switch (id)
        {
        case 4:
        case 180:
            if (b)
                *b = ovxcRecordSwitch::isOn(id == 4 ? block.normalChannel : block.boost);
            return true;
        case 106: value = block.normalGain; break;
        case 107: value = block.preGain; break;
        case 250: value = block.postGain; break;
        case 244: value = block.tonestack.bass; break;
        case 245: value = block.tonestack.middle; break;
        case 246: value = block.tonestack.treble; break;
        case 248: value = block.outputAdjust; break;
        case 162: value = snd3SpringKnob(block.springReverb); break;
        default: return false;
        }
        if (f)
            *f = ovxCrackers::fixFloat(value);
        return true;
    }

    // setParameter of the family's ids but the output level: the clean channel (4) and boost (180)
    // switches, the clean volume, pre and post gains (106, 107, 250) into the voicing at the rate,
    // the tone controls (244-246) into the stack's own record, rebuilt at once, and the springs'
    // amount (162). The value stored as given, used sanitised; false for any other id, nothing
    // stored. Owner's parameter path, under the engine lock.
    template <typename tSPRINGS>
    bool setControl(Heron25PresetBlock& block, tFLOAT rate, ovxcTonestack<tFLOAT, tQUALITYMODE>& tonestack,
                    tSPRINGS& springs, int id, float f, bool b)
    {
        const float v = ovxCrackers::fixFloat(f);
        if (id >= OVX_PARAM_AMP_BASS && id <= OVX_PARAM_AMP_TREBLE)
        {
            snd3AmpSetToneKnob(block.tonestack, tonestack, snd3AmpToneKnob(id), f);
            return true;
        }
        switch (id)
        {
        case 4:
            block.normalChannel = b ? ovxcRecordSwitch::kOn : 0;
            cleanChannelOn = b;
            return true;
        case 106:
            block.normalGain = f;
            setCleanGain(rate, v);
            return true;
        case 107:
            block.preGain = f;
            setPreGain(rate, v);
            return true;
        case 250:
            block.postGain = f;
            setPostGain(v);
            return true;
        case 162: springs.setAmount(f, block.springReverb); return true;
        case 180:
            block.boost = b ? ovxcRecordSwitch::kOn : 0;
            tonestack.setSwitch(0, b ? 1 : 0);
            return true;
        default: return false;
        }
    }

    // The start of a preparation: the signal stage and the supply from held copies of their
    // records, the supply's voltage ratio into all seven tube records (the power section's two as
    // well) and the preamp's five stages from theirs (V1A the owner's input stage). Owner's
    // OnPrepare.
    template <typename tINPUT>
    static void preparePreampStages(float fs, Heron25PresetBlock& block, ovxcSignalIO<tFLOAT, tQUALITYMODE>& signal,
                                    ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply, tINPUT& v1a,
                                    ovxcTube3<tFLOAT, tQUALITYMODE>& v1b, ovxcTube3<tFLOAT, tQUALITYMODE>& v2a,
                                    ovxcTube3<tFLOAT, tQUALITYMODE>& v2b, ovxcTube3<tFLOAT, tQUALITYMODE>& v3a)
    {
        snd3PrepareComboFront(fs, block.signalIO, block.supply, signal, supply);
        snd3AmpWriteVoltageRatio(supply, {block.tube(0), block.tube(1), block.tube(2), block.tube(3), block.tube(4),
                                          block.tube(5), block.tube(6)});
        snd3ConfigureTube(v1a, fs, block.tubeV1A);
        snd3ConfigureTube(v1b, fs, block.tubeV1B);
        snd3ConfigureTube(v2a, fs, block.tubeV2A);
        snd3ConfigureTube(v2b, fs, block.tubeV2B);
        snd3ConfigureTube(v3a, fs, block.tubeV3A);
    }

    // The end of a preparation: the fixed filters, the springs (their impulse read by the owner's
    // prepare when it changed), then the stored knobs and switches re-applied through the owner's
    // own setters, which take the engine lock again. Owner's OnPrepare.
    template <typename tSPRINGS>
    void finishPreparation(Sn_miscCoreAccess& owner, float fs, Heron25PresetBlock& block, tSPRINGS& springs,
                           const char* source)
    {
        designFixedFilters(tFLOAT(fs));
        springs.prepare(fs, block.springReverb, snd3ReverbFolder(), source);
        const auto fix = [](float v) { return ovxCrackers::fixFloat(v); };
        owner.setFloat(106, fix(block.normalGain));
        owner.setFloat(107, fix(block.preGain));
        owner.setFloat(250, fix(block.postGain));
        owner.setBool(4, ovxcRecordSwitch::isOn(block.normalChannel));
        owner.setBool(180, ovxcRecordSwitch::isOn(block.boost));
        owner.setFloat(OVX_PARAM_AMP_OUTPUT, fix(block.outputAdjust));
        owner.setFloat(162, snd3SpringKnob(block.springReverb));
    }

    bool cleanChannelOn = true;
    Filter lowShelf150{1, 44100}, highShelf1850{1, 44100}, highShelf1000{1, 44100}, highShelf6500{1, 44100},
        lowShelf5000{1, 44100}, lowShelf550{1, 44100}, lowShelf15{1, 44100}, lowShelf300{1, 44100},
        highShelf800{1, 44100}, highShelf200{1, 44100}, highShelf7000{1, 44100}, cleanGainShelf{1, 44100};
    tFLOAT cleanGainTaper = 0, preGainDivider = 0, postGainTaper = 0;
    Filter preGainLowPass{1, 44100}, preGainHighPass{1, 44100}, lowShelf850{1, 44100}, highShelf580{1, 44100},
        highShelf2200{1, 44100};

    // The fixed filters of both channels and the dry path at a rate.
    void designFixedFilters(tFLOAT rate)
    {
        const tFLOAT q = tFLOAT(0.5f);
        highShelf2200.initHighShelf(rate, 2200, tFLOAT(-1.75f), q);
        highShelf2200.setLevelDb(-9);
        lowShelf850.initLowShelfCentred(rate, 850, tFLOAT(-2.5f), q);
        lowShelf850.setLevelDb(tFLOAT(-2.7f));
        highShelf580.initHighShelfCentred(rate, 580, tFLOAT(-4.4f), q);
        highShelf580.setLevelDb(tFLOAT(-39.5f));
        lowShelf150.initLowShelfCentred(rate, 150, -1, q);
        highShelf1850.initHighShelfCentred(rate, 1850, -5, q);
        highShelf1000.initHighShelfCentred(rate, 1000, -1, q);
        highShelf1000.setLevelDb(tFLOAT(0.3f));
        highShelf6500.initHighShelfCentred(rate, 6500, tFLOAT(-1.6f), q);
        lowShelf5000.initLowShelfCentred(rate, 5000, -10, q);
        lowShelf550.initLowShelfCentred(rate, 550, tFLOAT(-1.4f), q);
        lowShelf15.initLowShelfCentred(rate, 15, 5, q);
        lowShelf15.setLevelDb(tFLOAT(-0.1f));
        lowShelf300.initLowShelfCentred(rate, 300, tFLOAT(-0.7f), q);
        lowShelf300.setLevelDb(tFLOAT(0.4f));
        highShelf800.initHighShelfCentred(rate, 800, tFLOAT(-1.6f), q);
        highShelf800.setLevelDb(tFLOAT(-0.5f));
        highShelf200.initHighShelfCentred(rate, 200, tFLOAT(0.8f), q);
        highShelf7000.initHighShelfCentred(rate, 7000, tFLOAT(-3.3f), q);
    }

    // The knobs (sanitised values): the clean volume's taper and shelf, the pre gain's divider and
    // filters, the post gain's taper.
    void setCleanGain(tFLOAT rate, float knob)
    {
        float taper, db, hz;
        normalVolume(knob, taper, db, hz);
        cleanGainTaper = tFLOAT(taper);
        cleanGainShelf.initLowShelfCentred(rate, tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f));
        cleanGainShelf.setLevelDb(tFLOAT(1.2f));
    }
    void setPreGain(tFLOAT rate, float knob)
    {
        float divider, hz;
        preGainNetwork(knob, divider, hz);
        preGainDivider = tFLOAT(divider);
        preGainLowPass.initLowPass(rate, tFLOAT(hz), tFLOAT(0.5f));
        preGainHighPass.initHighPass(rate, tFLOAT(190), tFLOAT(0.5f));
        preGainHighPass.setLevelDb(tFLOAT(-7.6f));
    }
    void setPostGain(float knob) { postGainTaper = tFLOAT(snd3PotTaper(knob, 0.3f)); }

    // The clean channel after the input triode: two shelves, the volume's shelf and its taper.
    tFLOAT cleanChannel(tFLOAT y, int c) noexcept
    {
        y = highShelf1850.processFirstOrder(y, c);
        y = lowShelf150.processFirstOrder(y, c);
        return cleanGainShelf.processFirstOrder(y, c) * cleanGainTaper;
    }
    // The gain channel before its first triode: two shelves, the pre gain's divider and filters.
    tFLOAT gainChannelInput(tFLOAT y, int c) noexcept
    {
        y = highShelf800.processFirstOrder(y, c);
        y = highShelf200.processFirstOrder(y, c) * preGainDivider;
        y = preGainHighPass.processFirstOrder(y, c);
        return preGainLowPass.processFirstOrder(y, c);
    }
    // The gain channel after its second triode: two shelves and the post gain.
    tFLOAT gainChannelOutput(tFLOAT y, int c) noexcept
    {
        y = highShelf580.processFirstOrder(y, c);
        return highShelf7000.processFirstOrder(y, c) * postGainTaper;
    }
    // The dry path from the channel's output y, with the springs' return r joining it.
    tFLOAT dryPath(tFLOAT y, tFLOAT r, int c) noexcept
    {
        tFLOAT z = highShelf1000.processFirstOrder(tFLOAT(0.58f) * y, c);
        z = highShelf6500.processFirstOrder(z, c);
        z = highShelf2200.processFirstOrder(z, c) + r;
        z = lowShelf5000.processFirstOrder(z, c);
        z = lowShelf550.processFirstOrder(z, c);
        return lowShelf15.processFirstOrder(z, c);
    }

    // The tweak pages of the preamp section, from the input stage to V3A after the tone stack, each
    // group in a column of its own; the dialog's column ends one past V3A's. GUI thread.
    static void addPreampPages(tweakModuleDialog& dialog, Heron25PresetBlock& block, Sn_ovxcTube* v1a,
                               Sn_ovxcTube* v2a, Sn_ovxcTube* v2b, Sn_ovxcTube* v1b, Sn_ovxcTube* v3a)
    {
        auto next = [&dialog] { dialog.advanceColumn(); };
        auto arrow = [&dialog] { dialog.addPicture("tweak_arrow_right.png", "", -1, -1); };
        auto gain = [&dialog](const char* caption) { dialog.addPicture("tweak_gain.png", caption, -1, -1); };
        dialog.addTube(&block.tubeV1A, "Input stage V1A", v1a, 0, 0);
        next();
        gain("Clean gain");
        gain("Pre gain");
        next();
        arrow();
        dialog.addTube(&block.tubeV2A, "Stage V2A", v2a, 0, 0);
        next();
        arrow();
        dialog.addTube(&block.tubeV2B, "Stage V2B", v2b, 0, 0);
        next();
        arrow();
        gain("Post gain");
        next();
        dialog.addTube(&block.tubeV1B, "Stage V1B", v1b, 0, 0);
        next();
        dialog.addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
        next();
        dialog.addTube(&block.tubeV3A, "Stage V3A", v3a, 0, 0);
        next();
    }

    // The filters' memories that hold a NaN or an infinity, cleared. Owner's OnUnprepare.
    bool clearNonFiniteFilters() noexcept
    {
        return ovxcClearNonFiniteStages(lowShelf150, highShelf1850, highShelf1000, highShelf6500, lowShelf5000,
                                        lowShelf550, lowShelf15, lowShelf300, highShelf800, highShelf200,
                                        highShelf7000, cleanGainShelf, preGainLowPass, preGainHighPass, lowShelf850,
                                        highShelf580, highShelf2200);
    }
};

// ---- Glowcrest -------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
struct snd3GlowcrestVoicing
{
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tonestack = ovxcTonestack<tFLOAT, tQUALITYMODE>;

    // The lead volume network for a knob and the volume boost: a 1 MOhm pot at the 0.15 taper, its
    // lower leg shunted by 150 kOhm (100 MOhm with the boost), its upper leg by 3.9 MOhm. The
    // divider ratio and the resistance that drives the lead tone stack (ohms).
    static void leadVolume(float knob, bool boost, float& ratio, float& sourceOhms) noexcept
    {
        const float shunt = boost ? 100000000.0f : 150000.0f;
        const float t = snd3PotTaper(knob, 0.15f);
        const float lower = t * 1000000.0f;
        const float upper = (1.0f - t) * 1000000.0f;
        const float k = snd3Parallel(lower, shunt);
        const float u = upper > 0.0f ? 1.0f / (1.0f / upper + 2.5641026e-7f) : 1.0f;
        sourceOhms = u + k;
        ratio = k / sourceOhms;
    }

    // The tone-stack record the tone controls address: the selected channel's.
    static ovxcTonestackRecord& selectedTonestack(GlowcrestPresetBlock& block) noexcept
    {
        return ovxcRecordSwitch::isOn(block.channel) ? block.cleanTonestack : block.leadTonestack;
    }

    // setParameter of the channel controls, ids 1-3 and 244-246 (the selected channel's tone stack),
    // 4, 19, 20, 21 (channel, bright, volume boost, gain boost: the boolean), 106 (the selected
    // channel's first gain) and 107 (the lead's second gain): the value stored as given. False for
    // any other id, nothing stored. The owner then updates its channel controls.
    static bool storeChannelControl(GlowcrestPresetBlock& block, int id, float f, bool b) noexcept
    {
        const std::int32_t word = b ? ovxcRecordSwitch::kOn : 0;
        if (float* field = channelField(block, id))
            *field = f;
        else if (std::int32_t* sw = channelSwitch(block, id))
            *sw = word;
        else
            return false;
        return true;
    }
    // getParameter of the same ids: the field sanitised, or whether the switch is on. False for any
    // other id, nothing written.
    static bool readChannelControl(GlowcrestPresetBlock& block, int id, float* f, bool* b) noexcept
    {
        if (float* field = channelField(block, id))
        {
            if (f)
                *f = ovxCrackers::fixFloat(*field);
        }
        else if (std::int32_t* sw = channelSwitch(block, id))
        {
            if (b)
                *b = ovxcRecordSwitch::isOn(*sw);
        }
        else
            return false;
        return true;
    }

    // setParameter of the family's ids but the amp's presence and resonance: the output level (28,
    // 248: stored, its gain `offsetDb` below the knob into outputGain), the springs' amount (162) and
    // the channel controls (stored, then the owner's update). False for any other id, nothing
    // stored. Owner's parameter path, under the engine lock.
    template <typename tSPRINGS, typename tUPDATE>
    static bool setFamilyParameter(GlowcrestPresetBlock& block, int id, float f, bool b, float offsetDb,
                                   tFLOAT& outputGain, tSPRINGS& springs, tUPDATE&& update)
    {
        switch (id)
        {
        case 28:
        case 248:
            block.outputAdjust = f;
            outputGain = tFLOAT(snd3OffsetLevelGain(ovxCrackers::fixFloat(f), offsetDb));
            return true;
        case 162: springs.setAmount(f, block.springReverb); return true;
        default:
            if (!storeChannelControl(block, id, f, b))
                return false;
            update();
            return true;
        }
    }
    // getParameter of the same ids: the field sanitised (162: ten times the stored mix), or whether
    // the switch is on. False for any other id, nothing written.
    static bool readFamilyParameter(GlowcrestPresetBlock& block, int id, float* f, bool* b) noexcept
    {
        float value = 0.0f;
        switch (id)
        {
        case 28:
        case 248: value = block.outputAdjust; break;
        case 162: value = snd3SpringKnob(block.springReverb); break;
        default: return readChannelControl(block, id, f, b);
        }
        if (f)
            *f = ovxCrackers::fixFloat(value);
        return true;
    }

    // The start of a preparation: the signal stage, the supply and the gate from held copies of
    // their records, the supply's voltage ratio into the eight tube records and the eight stages
    // from theirs (V1A the owner's input stage, then V1B without and with its cathode capacitor,
    // V2A, V2B, V3A, V3B and the output pair). Owner's OnPrepare.
    template <typename tINPUT>
    static void prepareStages(float fs, GlowcrestPresetBlock& block, ovxcSignalIO<tFLOAT, tQUALITYMODE>& signal,
                              ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply, ovxcDiodeGate<tFLOAT, tQUALITYMODE>& gate,
                              tINPUT& v1a, ovxcTube3<tFLOAT, tQUALITYMODE>* const (&others)[7])
    {
        snd3PrepareComboFront(fs, block.signalIO, block.supply, signal, supply);
        const ovxcDiodeGateRecord held = snd3HeldGate(block.noiseGate);
        gate.configure(fs, &held);
        ovxcTubeRecord* tubes = block.tubes();
        snd3AmpWriteVoltageRatio(supply, {&tubes[0], &tubes[1], &tubes[2], &tubes[3], &tubes[4], &tubes[5], &tubes[6],
                                          &tubes[7]});
        snd3ConfigureTube(v1a, fs, tubes[0]);
        for (int k = 1; k < GlowcrestPresetBlock::kTubeCount; ++k)
            snd3ConfigureTube(*others[k - 1], fs, tubes[k]);
    }

    // The output level and the springs' amount re-applied from the block through the owner's own
    // setters, which take the engine lock again. Owner's OnPrepare.
    static void reapplyLevelAndSprings(Sn_miscCoreAccess& owner, const GlowcrestPresetBlock& block)
    {
        owner.setFloat(248, ovxCrackers::fixFloat(block.outputAdjust));
        owner.setFloat(162, snd3SpringKnob(block.springReverb));
    }

    enum
    {
        kCleanFilters = 6,
        kLeadFilters = 18,
    };

    bool cleanChannelOn = true, cleanBrightOn = true, leadCapOn = false;
    // The voicing filters, numbered from 1: clean[1..5] of the clean path; lead[1..5] before the
    // lead gain, lead[6] after the triode with its cathode capacitor, lead[7..14] around V2A, the
    // gate and V2B, lead[15..17] the lead voicing after its tone stack; common[1..2] after the
    // springs join.
    Filter clean[kCleanFilters];
    Filter lead[kLeadFilters];
    Filter common[3];
    Tonestack cleanTonestack;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> cleanVolume;
    tFLOAT cleanVolumeGain = 0;
    Tonestack leadTonestack;
    tFLOAT leadGain = 0, leadLevelRatio = 0;

    // The tone stacks from their records, the clean volume pot (1 MOhm, 270 pF bright capacitor)
    // and the fixed filters at a rate. Owner's preparation.
    void prepareVoicing(tFLOAT rate, const GlowcrestPresetBlock& block)
    {
        cleanTonestack.configure(rate, block.cleanTonestack);
        leadTonestack.configure(rate, block.leadTonestack);
        cleanVolume.setup(rate, tFLOAT(1000000), tFLOAT(2.7e-10f), tFLOAT(1), tFLOAT(-1), false, 0);
        const tFLOAT q = tFLOAT(0.5f);
        struct Design
        {
            Filter* filter;
            int kind;  // 8 low shelf, 9 high shelf (centred), 4 low pass, 5 high pass
            float hz, db, levelDb;
        };
        const Design fixed[] = {
            {&clean[1], 9, 270, -0.8f, -0.2f},  {&clean[2], 8, 150, 0.4f, 0},    {&clean[3], 8, 575, -1.0f, 0},
            {&clean[4], 8, 180, 1.0f, 0},       {&clean[5], 9, 2800, -1.0f, 0},  {&lead[1], 9, 400, -2.2f, -2.395f},
            {&lead[2], 9, 750, -0.9f, 0},       {&lead[3], 9, 9000, 1.8f, 0},    {&lead[4], 5, 480, 0, 0},
            {&lead[5], 4, 2000, 0, -3.25f},     {&lead[6], 9, 130, 2.8f, -0.9f}, {&lead[7], 5, 150, 0, 0},
            {&lead[8], 9, 10, -3.0f, 0},        {&lead[9], 9, 3600, -0.65f, 0},  {&lead[10], 9, 950, 4.4f, -6.15f},
            {&lead[11], 8, 120, 0.65f, 0},      {&lead[12], 9, 6000, -6.0f, 0},  {&lead[13], 9, 2700, -5.9f, -6.73f},
            {&lead[14], 8, 65, 3.3f, 0},        {&common[1], 5, 35, 0, 0},       {&common[2], 4, 7300, 0, 0},
        };
        for (const Design& d : fixed)
        {
            if (d.kind == 9)
                d.filter->initHighShelfCentred(rate, tFLOAT(d.hz), tFLOAT(d.db), q);
            else if (d.kind == 8)
                d.filter->initLowShelfCentred(rate, tFLOAT(d.hz), tFLOAT(d.db), q);
            else if (d.kind == 5)
                d.filter->initHighPass(rate, tFLOAT(d.hz), q);
            else
                d.filter->initLowPass(rate, tFLOAT(d.hz), q);
            if (d.levelDb != 0.0f)
                d.filter->setLevelDb(tFLOAT(d.levelDb));
        }
    }

    // The channel flags and the selected channel's knobs, gains, divider and voicing from the block
    // (the other channel's stay as they are until it is selected). Owner's parameter path.
    void updateChannelControls(tFLOAT rate, const GlowcrestPresetBlock& block)
    {
        const auto on = [](std::int32_t word) { return ovxcRecordSwitch::isOn(word); };
        cleanChannelOn = on(block.channel);
        cleanBrightOn = on(block.bright);
        leadCapOn = on(block.gainBoost);
        const auto knobs = [](Tonestack& stage, const ovxcTonestackRecord& record) {
            stage.record.bass = ovxCrackers::fixFloat(record.bass);
            stage.record.middle = ovxCrackers::fixFloat(record.middle);
            stage.record.treble = ovxCrackers::fixFloat(record.treble);
        };
        if (cleanChannelOn)
        {
            knobs(cleanTonestack, block.cleanTonestack);
            cleanTonestack.update();
            cleanVolumeGain = tFLOAT(snd3PotTaper(block.cleanGain, 0.15f));
            cleanVolume.setPosition(cleanVolumeGain);
            return;
        }
        knobs(leadTonestack, block.leadTonestack);
        leadGain = tFLOAT(snd3PotTaper(block.leadFirstGain, 0.3f));
        const bool boost = on(block.volumeBoost);
        float ratio = 0, source = 0;
        leadVolume(block.leadSecondGain, boost, ratio, source);
        leadTonestack.loadResistance = tFLOAT(source);
        leadTonestack.update();
        leadLevelRatio = tFLOAT(ratio);

        const tFLOAT q = tFLOAT(0.5f);
        if (boost)
        {
            lead[15].initHighShelfCentred(rate, 220, tFLOAT(-3.4f), q);
            lead[16].initLowShelfCentred(rate, 50, -2, q);
            lead[17].initHighShelfCentred(rate, 2200, 5, q);
            lead[17].setLevelDb(-7);
        }
        else
        {
            lead[15].initHighShelfCentred(rate, 900, tFLOAT(6.5f), q);
            lead[16].setDefaults(false);
            lead[17].initLowShelfCentred(rate, 250, tFLOAT(2.3f), q);
            lead[17].setLevelDb(tFLOAT(-12.2f));
        }
    }

    // The field a float channel control addresses (null for any other id).
    static float* channelField(GlowcrestPresetBlock& block, int id) noexcept
    {
        switch (id)
        {
        case 1:
        case 244: return &selectedTonestack(block).bass;
        case 2:
        case 245: return &selectedTonestack(block).middle;
        case 3:
        case 246: return &selectedTonestack(block).treble;
        case 106: return ovxcRecordSwitch::isOn(block.channel) ? &block.cleanGain : &block.leadFirstGain;
        case 107: return &block.leadSecondGain;
        default: return nullptr;
        }
    }
    // The switch word a channel switch addresses (null for any other id).
    static std::int32_t* channelSwitch(GlowcrestPresetBlock& block, int id) noexcept
    {
        switch (id)
        {
        case 4: return &block.channel;
        case 19: return &block.bright;
        case 20: return &block.volumeBoost;
        case 21: return &block.gainBoost;
        default: return nullptr;
        }
    }

    // The filters', stacks' and pot's memories that hold a NaN or an infinity, cleared. Owner's
    // OnUnprepare.
    bool clearNonFiniteVoicing() noexcept
    {
        return ovxcClearNonFiniteStages(clean, lead, common, cleanTonestack, cleanVolume, leadTonestack);
    }
};
