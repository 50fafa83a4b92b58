#pragma once
// What the power-amp modules share: the module frame (one channel, the preset block between guard
// words, the catalogue name and the category the documentation files it under), the drive curve, the fallback of a feedback gain whose loop gain is no number, and the per-sample
// step of the push-pull power stage with negative feedback that most models run.
//
// Threads: as every module: construction and OnPrepare under the engine lock (or before the module
// is in a chain), processBlock on the audio thread under the same lock. Nothing here allocates.

#include "Snd3ModuleSupport.h"
#include "Snd3NamedPreamp.h"
#include "ovxModuleCoreInfo.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresence.h"
#include "ovxcSignalSplit.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTubeRecord.h"
#include "ovxcNonFiniteState.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

// The parameter ids the power amps answer.
enum : int
{
    OVX_PARAM_POWER_DRIVE = 23,
    OVX_PARAM_POWER_OUTPUT_OLD = 28,
    OVX_PARAM_POWER_CLEAN = 121,
    OVX_PARAM_POWER_PRESENCE_OLD = 199,
    OVX_PARAM_POWER_PRESENCE = 247,
    OVX_PARAM_POWER_OUTPUT = 248,
    OVX_PARAM_POWER_RESONANCE = 261,
};

// The drive curve of the compressor-fed models: 1 - ln(1 + 5 (1 - u)) / ln 6 for the knob's share u
// (0..1), 0 at the bottom of the knob and 1 at its top; the real-time build in single precision
// with the reciprocal of ln 6, the mix-down build in double precision.
template <typename tFLOAT, int tQUALITYMODE>
tFLOAT snd3PowerDriveCurve(float share)
{
    if constexpr (tQUALITYMODE == 1)
        return tFLOAT(1.0 - std::log(1.0 + 5.0 * (1.0 - double(share))) / std::log(6.0));
    else
        return tFLOAT(1.0f - std::log(1.0f + 5.0f * (1.0f - share)) * (1.0f / std::log(6.0f)));
}

// A drive, presence or resonance knob as a stage uses it: sanitised and held to the knob's 0..10,
// beyond which the drive curve's logarithm has no real value and a linear pot's weights grow
// without bound.
inline float snd3PowerKnob(float stored) { return ovxcKnobValue(stored, 0.0f, 10.0f); }

// A stored feedback coefficient as the loop uses it: sanitised and held to +-10 (its sign is the
// feedback's phase), where a damaged preset's value would make the loop run away.
inline float snd3FeedbackAmount(float stored) { return ovxcKnobValue(stored, -10.0f, 10.0f); }

// A loop gain the feedback gain divides by: the product itself when it is a finite positive number,
// else 1 (a stage configured to no gain, or a damaged record, leaves the feedback finite).
inline float snd3LoopGain(float product) { return product > 0.0f && product <= FLT_MAX ? product : 1.0f; }

// The supply's sag depth and voltage ratio as the stages take them: held to 0..1, where a damaged
// supply record's influence (1e30) would drive the transformer and the tube tables without bound.
inline float snd3SagDepth(Sn_ovxcPowerSupply& supply) { return ovxcClampValue(supply.getSagDepth(), 0.0f, 1.0f); }
inline float snd3VoltageRatio(Sn_ovxcPowerSupply& supply)
{
    return ovxcClampValue(supply.getVoltageRatio(), 0.0f, 1.0f);
}

// The supply's voltage ratio into the sagged-table factor of each tube record, so a block saved
// after a preparation carries the value the stages were built with.
inline void snd3WriteVoltageRatio(float ratio, std::initializer_list<ovxcTubeRecord*> records)
{
    for (ovxcTubeRecord* record : records)
        record->secondSupplyFactor = ratio;
}

// The components of a presence and resonance network in the feedback path: ohms and farads.
struct snd3PresenceCircuit
{
    float firstResistor;
    float secondResistor;
    float presencePot;
    float presenceCapacitor;
    float resonancePot;
    float resonanceCapacitor;
};

// The network's components at a rate, both pots at 0 until the owner applies its positions.
template <typename tFLOAT, int tQUALITYMODE>
void snd3SetPresenceCircuit(ovxcPresence<tFLOAT, tQUALITYMODE>& network, float sampleRate, const snd3PresenceCircuit& c)
{
    network.sampleRate = tFLOAT(sampleRate);
    network.presenceResistance = tFLOAT(c.firstResistor);
    network.seriesResistance = tFLOAT(c.secondResistor);
    network.presencePotResistance = tFLOAT(c.presencePot);
    network.presenceCapacitance = tFLOAT(c.presenceCapacitor);
    network.resonancePotResistance = tFLOAT(c.resonancePot);
    network.resonanceCapacitance = tFLOAT(c.resonanceCapacitor);
    network.presence = 0;
    network.resonance = 0;
}

// setParameter of presence (247) and resonance (261): the value stored as given, the network set
// from it sanitised. False for any other id.
template <typename tFLOAT, int tQUALITYMODE>
bool snd3SetPresenceParameter(ovxcPresence<tFLOAT, tQUALITYMODE>& network, int id, float value, float& presence,
                              float& resonance)
{
    if (id == OVX_PARAM_POWER_PRESENCE)
    {
        presence = value;
        network.setPresence(ovxCrackers::fixFloat(value));
        return true;
    }
    if (id == OVX_PARAM_POWER_RESONANCE)
    {
        resonance = value;
        network.setResonance(ovxCrackers::fixFloat(value));
        return true;
    }
    return false;
}

// Why a model leaves the all-modules suite's damaged blobs to its own table: a damaged tube record
// (+120 dB of headroom, a 10 kV supply) is held by the stage to values that stay finite, not quiet,
// and the driven output pair then swings its transformer far past the suite's bound of 100.
inline constexpr const char* kSnd3PowerAmpDamagedRecords =
    "a damaged tube record drives the output pair and transformer far past the suite's bound of 100 (the stages "
    "hold every field finite, not quiet); finite output for every damaged field is checked in test_poweramps";

// Where a model keeps the knobs most power amps share in its block: the drive (23), the output
// level (248, 28) and the presence (247, 199; none for a model without one).
template <typename tBLOCK>
struct snd3PowerKnobFields
{
    float tBLOCK::*drive;
    float tBLOCK::*level;
    float tBLOCK::*presence = nullptr;
};

// The frame of every power-amp module: a mono module (the engine hands it the mono fold of a stereo
// signal) whose stored settings are one plain block. The module's constructor writes its defaults.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3PowerAmp : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>;
    using Buffer = typename Base::Buffer;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Supply = ovxcPowerSupply<tFLOAT, tQUALITYMODE>;
    using Transformer = ovxcTransformer<tFLOAT, tQUALITYMODE>;

    // `category` is what the documentation files the module under; the catalogue's record says
    // where the chooser shows it.
    snd3PowerAmp(Sn_miscNativeAccess* engine, const char* name, int category = OVX_CATEGORY_POWERAMPS)
        : Base(engine), m_name(name), m_category(category)
    {
        this->guardPresetBlock();
    }

    // A corrupt guard word goes to the session log, never into a box.
    ~snd3PowerAmp() override
    {
        if (this->traceCorruptGuardBytes())
            trace("SonderixGen3/Snd3PowerAmp", __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted",
                  m_name);
    }

    const char* moduleName() override { return m_name; }
    int moduleCategory() override { return m_category; }
    int maxChannels() override { return 1; }

protected:
    tFLOAT sampleRate() { return tFLOAT(this->getHostSampleRate()); }

    // A float field of the block and the ids that answer it (otherId -1: one id).
    struct FloatField
    {
        int id;
        int otherId;
        float tBLOCK::*field;
    };
    // getParameter of float fields: the field of the id, sanitised; false for any other id.
    bool readField(std::initializer_list<FloatField> fields, int id, float* f) const
    {
        for (const FloatField& field : fields)
            if (id == field.id || id == field.otherId)
            {
                *f = ovxCrackers::fixFloat(this->m_preset.*(field.field));
                return true;
            }
        return false;
    }

    // setParameter of the drive, the output level and the presence: the value stored as given; the
    // drive, sanitised and held to its 0..10, handed to the model's own law (a callable of the held
    // knob); the level's gain into outputGain, `offsetDb` below the knob; the presence, held, to
    // the pot in the feedback path. False for any other id, nothing stored. Under the engine lock.
    template <typename tDRIVE>
    bool setDriveLevelPresence(const snd3PowerKnobFields<tBLOCK>& fields, int id, float value, float offsetDb,
                               tFLOAT& outputGain, ovxcSignalSplit<tFLOAT, tQUALITYMODE>* presencePot,
                               tDRIVE&& drive)
    {
        tBLOCK& b = this->m_preset;
        switch (id)
        {
        case OVX_PARAM_POWER_DRIVE:
            b.*fields.drive = value;
            drive(snd3PowerKnob(value));
            return true;
        case OVX_PARAM_POWER_OUTPUT:
        case OVX_PARAM_POWER_OUTPUT_OLD:
            b.*fields.level = value;
            outputGain = tFLOAT(snd3OffsetLevelGain(value, offsetDb));
            return true;
        case OVX_PARAM_POWER_PRESENCE:
        case OVX_PARAM_POWER_PRESENCE_OLD:
            if (fields.presence == nullptr)
                return false;
            b.*fields.presence = value;
            presencePot->setPosition10(tFLOAT(snd3PowerKnob(value)));
            return true;
        default: return false;
        }
    }
    // getParameter of the same knobs: the field sanitised; false for any other id.
    bool readDriveLevelPresence(const snd3PowerKnobFields<tBLOCK>& fields, int id, float* f) const
    {
        if (fields.presence == nullptr)
            return readField({{OVX_PARAM_POWER_DRIVE, -1, fields.drive},
                              {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, fields.level}},
                             id, f);
        return readField({{OVX_PARAM_POWER_DRIVE, -1, fields.drive},
                          {OVX_PARAM_POWER_OUTPUT, OVX_PARAM_POWER_OUTPUT_OLD, fields.level},
                          {OVX_PARAM_POWER_PRESENCE, OVX_PARAM_POWER_PRESENCE_OLD, fields.presence}},
                         id, f);
    }
    // The stored output level, sanitised, through the model's own float setter (id 248), which
    // takes the engine lock again: the gain follows a drive whose law moves the level. Under the
    // engine lock.
    void reapplyOutputLevel(const snd3PowerKnobFields<tBLOCK>& fields)
    {
        this->setFloat(OVX_PARAM_POWER_OUTPUT, ovxCrackers::fixFloat(this->m_preset.*fields.level));
    }

private:
    const char* m_name;
    int m_category;
};

// How one model runs the shared push-pull step: whether its output pair takes the supply's first
// filtered tap (else the supply level itself), and the factors on the output pair's signal before it
// drains the supply and before it enters the transformer.
struct snd3PushPullShape
{
    bool pushPullOnTap = false;
    float loadScale = 1.0f;
    float transformerScale = 1.0f;
    // Whether the real-time engine mixes a share of the last tap into the feedback (see
    // snd3PushPullStage::stepAt); a model whose feedback passes a presence network that damps the
    // loop at half the sample rate needs none.
    bool carryTap = true;
};

// The share of the last transformer tap in the feedback of the real-time engine (see
// snd3PushPullStage::step).
inline constexpr float kSnd3TapCarry = 0.2f;

// The push-pull power stage with a long-tailed-pair phase inverter and negative feedback that most
// models share: the two halves of the pair, the output pair, the sagging supply, the output
// transformer whose tap feeds back, and the feedback of the sample before, per channel.
template <typename tFLOAT, int tQUALITYMODE>
struct snd3PushPullStage
{
    ovxcTube3<tFLOAT, tQUALITYMODE> ltpPositive;  // driven by the input, its partner bound
    ovxcTube3<tFLOAT, tQUALITYMODE> ltpNegative;
    ovxcTube3<tFLOAT, tQUALITYMODE> outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcTransformer<tFLOAT, tQUALITYMODE> outputTransformer;
    tFLOAT feedback[2] = {0, 0};
    tFLOAT lastTap[2] = {0, 0};     // the transformer's tap of the sample before (real-time engine)
    tFLOAT feedbackGain = 0;

    // The three stages from their records, the pair bound (its corner at 16 kHz), the supply
    // (empty) and the transformer (single ended when the output pair's circuit is), the feedback
    // cleared. The model sets feedbackGain afterwards. Under the owner's OnPrepare.
    void configure(float sampleRate, ovxcTubeRecord& positive, ovxcTubeRecord& negative, ovxcTubeRecord& output,
                   ovxcPowerSupplyRecord& supply, const ovxcTransformerRecord& transformer)
    {
        ltpPositive.configure(sampleRate, &positive);
        ltpNegative.configure(sampleRate, &negative);
        ltpPositive.setupLongTailedPair(&ltpNegative, tFLOAT(16000));
        outputStage.configure(sampleRate, &output);
        powerSupply.configure(tFLOAT(sampleRate), &supply);
        outputTransformer.configure(tFLOAT(sampleRate), transformer, output.circuit == OVX_TUBE_SINGLE_ENDED,
                                    snd3SagDepth(powerSupply));
        feedback[0] = feedback[1] = 0;
        lastTap[0] = lastTap[1] = 0;
    }

    // One sample of channel c: s is the supply level before this sample's sag and u its first
    // filtered tap; the feedback of the sample before passes the model's network (a callable of
    // (x, c)) and is kept; the phase inverter takes the input against it at u; the output pair takes
    // both phases at s (or u); its signal drains the supply, which then recharges, and enters the
    // transformer at s, whose tap becomes the next feedback, scaled and flushed. Returns the
    // transformer's output. Audio thread.
    template <typename tNETWORK>
    tFLOAT step(const snd3PushPullShape& shape, tFLOAT input, int c, tNETWORK&& network) noexcept
    {
        const tFLOAT s = powerSupply.getStageSupply(0, c);
        const tFLOAT u = powerSupply.getStageSupply(1, c);
        return stepAt(shape, input, c, s, u, network);
    }

    // The same step at supply levels the owner fetched itself at the start of its sample (a model
    // whose preamp stages take the supply's further taps fetches them all once, in order).
    template <typename tNETWORK>
    tFLOAT stepAt(const snd3PushPullShape& shape, tFLOAT input, int c, tFLOAT s, tFLOAT u, tNETWORK&& network) noexcept
    {
        const tFLOAT f = network(feedback[c], c);
        feedback[c] = f;
        tFLOAT plus;
        tFLOAT minus;
        ltpPositive.processLongTailedPair(input, f, &plus, &minus, u, c);
        const tFLOAT y = outputStage.processPushPull(plus, minus, shape.pushPullOnTap ? u : s, c);
        powerSupply.processSample(y * tFLOAT(shape.loadScale), c);
        powerSupply.recover(c);
        tFLOAT tap = f;  // a transformer in plain mode writes none: the kept feedback stays
        const tFLOAT out = outputTransformer.process(y * tFLOAT(shape.transformerScale), c, s, &tap);
        if (tQUALITYMODE == 0 && shape.carryTap)
        {
            // At the real-time engine's rate the loop's one-sample delay and the stages' treble
            // make it ring at half the sample rate (inaudible behind the transformer, but it drains
            // the supply and takes some 3 dB off the amp): a fifth of the last tap in this one
            // takes the loop's gain there below 1. The mix-down engine's four-fold rate needs none.
            const tFLOAT mixed = tap * tFLOAT(1.0f - kSnd3TapCarry) + lastTap[c] * tFLOAT(kSnd3TapCarry);
            lastTap[c] = tap;
            tap = mixed;
        }
        feedback[c] = ovxFlushTiny(snd3HeldFeedback(tap * feedbackGain));
        return out;
    }

    // The tweak pages of the stage: both halves of the phase inverter in one column (an arrow
    // picture in a column of its own after them where the model shows one), the output pair in the
    // next, then the supply, the transformer and the feedback coefficient. GUI thread.
    void addTweakPages(tweakModuleDialog& dialog, ovxcTubeRecord& positive, ovxcTubeRecord& negative,
                       ovxcTubeRecord& output, ovxcPowerSupplyRecord& supply, ovxcTransformerRecord& transformer,
                       float& feedbackCoefficient, bool arrow)
    {
        dialog.addTube(&positive, "LTP (Positive input)", &ltpPositive, 0, 0);
        dialog.addTube(&negative, "LTP (Negative input)", &ltpNegative, 0, 0);
        dialog.advanceColumn();
        if (arrow)
        {
            dialog.addPicture("tweak_arrow_right.png", "", -1, -1);
            dialog.advanceColumn();
        }
        dialog.addTube(&output, "Output stage", &outputStage, 0, 0);
        dialog.advanceColumn();
        dialog.addPowerSupply(&supply, &powerSupply);
        dialog.addTransformer(&transformer);
        dialog.addNFB(&feedbackCoefficient);
    }

    // The memories that hold a NaN or an infinity, cleared. Owner's OnUnprepare.
    bool clearNonFinite() noexcept
    {
        return ovxcClearNonFiniteStages(ltpPositive, ltpNegative, outputStage, powerSupply, outputTransformer, feedback,
                                        lastTap);
    }
};
