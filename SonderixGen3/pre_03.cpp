/*
 * Feeds one shelved input to two triode channels at once, sums them into a third triode and sends
 * that through the tone stack to a single output gain. The block m_preset holds the settings as
 * given; OnPrepare and setParameter turn them into pot positions, tremolo values and outputGain,
 * holding volumes and depth to the knob's range on the way. processBlock uses just those live
 * objects, so OnPrepare must come first. The volumes are tied to the level: changing either one
 * sets the level again.
 */
#include "pre_03.h"

#include "ovxcGenericNative.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_03";
}

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
pre_03<tFLOAT, tQUALITYMODE>::pre_03(Sn_miscNativeAccess* engine)
    : Frame(engine, "pre_03"), channel1Shelf(1, 44100), inputShelf(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_03<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_03_DATA& block = this->m_preset;
    block.volume1 = 5.0f;
    block.volume2 = 5.0f;
    block.levelDb = 0.0f;
    snd3ToneDefaults(block.tonestack, 5.0f, 4);
    block.tonestack.knob4 = 0.0f;

    // Channel I's stage is Channel II's with another plate load and attenuation and no bright
    // character.
    ovxcTubeRecord& ch2 = snd3TubeDefaults(block.channel2Stage, 1);
    ch2.secondSupplyFactor = 0.75f;
    ch2.supplyVoltage = 360.0f;
    ch2.cathodeResistor = 1.6f;
    ch2.cathodeCapacitor = 10.0f;
    ch2.plateLoad = 150.0f;
    ch2.attenuationDb = 0.0f;
    block.channel1Stage = ch2;
    block.channel1Stage.plateLoad = 100.0f;
    block.channel1Stage.attenuationDb = -2.0f;
    ch2.character = 2;  // "Bright"

    ovxcTubeRecord& t = snd3TubeDefaults(block.triode, 1);
    t.character = 5;
    t.secondSupplyFactor = 0.75f;
    t.supplyVoltage = 380.0f;
    t.clipLimit = 1.0f;
    t.clipSoftness = 0.75f;
    t.cathodeResistor = 1.0f;
    t.cathodeCapacitor = 0.0f;
    t.gridResistor = 170.0f;
    t.attenuationDb = 0.0f;
    t.noCathodeCapacitor = true;

    // With depth 0 the tremolo's depth factor is 0, so the default program has no swing although
    // the mode is on.
    block.tremolo.depth = 0.0f;
    block.tremolo.speed = 6.0f;
    block.tremolo.mode = ovxcRecordSwitch::kOn;
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_03<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_03");
    PRE_03_DATA& block = this->m_preset;
    // The level can be set before the pots are: setParameter works it out from the volumes in the
    // block, not from the live stages.
    this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
    this->configureTonestack(tonestack, this->rate(), block.tonestack);
    channel2Stage.configure(static_cast<float>(this->rate()), &block.channel2Stage);
    channel1Stage.configure(static_cast<float>(this->rate()), &block.channel1Stage);
    triode.configure(static_cast<float>(this->rate()), &block.triode);
    // The tremolo's depth factor is 0.1 x depth here as on the knob, so a stored program sounds the
    // same whether or not the knob moved.
    ovxcTremoloRecord tremoloRecord = block.tremolo;
    // The depth is held to the knob's range on a local copy, so the block keeps the value it was
    // loaded with.
    tremoloRecord.depth = snd3PreampKnob(block.tremolo.depth);
    tremolo.setup(this->rate(), tremoloRecord);
    // setup takes the position as 0..1, so a stored volume of 5 goes in as 0.5; setPosition10 in
    // setParameter takes the same knob as 0..10.
    volume1.setup(this->rate(), tFLOAT(1000000), tFLOAT(1e-10f), tFLOAT(snd3PreampKnob(block.volume1) * 0.1f),
                  tFLOAT(-1), true, 0);
    volume2.setup(this->rate(), tFLOAT(1000000), tFLOAT(1e-10f), tFLOAT(snd3PreampKnob(block.volume2) * 0.1f),
                  tFLOAT(-1), true, 0);
    // Both shelves are set by constants here and have neither a record in the block nor a tweak
    // page, so they are the same for every stored program.
    inputShelf.initHighShelf(this->rate(), tFLOAT(500), tFLOAT(6), tFLOAT(0.5f));
    // Designed at every prepare, so the corner stays at 1540 Hz whatever rate the engine ran at when
    // the defaults were written.
    channel1Shelf.initLowShelf(this->rate(), tFLOAT(1540), tFLOAT(-6), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_03<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // The pots and the tremolo are checked along with the filters and tubes, since a NaN kept in
    // one stage would spread to those after it in the next run.
    ovxcClearNonFiniteStages(tonestack, channel2Stage, channel1Stage, triode, volume1, volume2, tremolo,
                             channel1Shelf, inputShelf);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_03<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    tremolo.setChannelCount(channelCount);
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this, g](tFLOAT x, int c) {
        const tFLOAT u = ovxFlushTiny(inputShelf.processBiquad(x, c));
        const tFLOAT second = tremolo.nextLfo(volume2.process(channel2Stage.process(u, 1, c), c), c);
        const tFLOAT first = volume1.process(channel1Shelf.processFirstOrder(channel1Stage.process(u, 1, c), c), c);
        // The channels meet ahead of the triode, so they share its drive: turning up one also
        // changes how the other is distorted.
        const tFLOAT h = tonestack.process(triode.process(second + first, 1, c), c);
        // The factor 0.15 lowers the level by about 16.5 dB, on top of what outputGain takes off.
        return ovxFlushTiny(h * tFLOAT(0.15f)) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_03<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PRE_03_DATA& block = this->m_preset;
    if (this->setToneKnob(id, value, block.tonestack, tonestack))
        return true;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1:
    // One body serves both volumes. The id picks the stored field and the live pot in two separate
    // expressions, which must go on choosing the same channel.
    case OVX_PARAM_PREAMP_GAIN_2:
        (id == OVX_PARAM_PREAMP_GAIN_1 ? block.volume1 : block.volume2) = value;
        (id == OVX_PARAM_PREAMP_GAIN_1 ? volume1 : volume2).setPosition10(tFLOAT(snd3PreampKnob(value)));
        this->setFloat(OVX_PARAM_PREAMP_LEVEL, fixFloat(block.levelDb));
        return true;
    case OVX_PARAM_PREAMP_LEVEL:
    case OVX_PARAM_PREAMP_LEVEL_OLD:
    {
        block.levelDb = value;
        // The louder channel's drive is compensated.
        const float louder = std::max(snd3PreampKnob(block.volume1), snd3PreampKnob(block.volume2));
        // With level 0 and volumes 8 and 3 this is 0 - 32 - 4 = -36 dB. Raising the quieter volume
        // from 3 to 8 leaves it unchanged, as only the larger one counts.
        this->outputGain = tFLOAT(snd3AttenuationGain(double(snd3PreampLevelDb(value)) - 32.0 - 0.5 * louder));
        return true;
    }
    case OVX_PARAM_PREAMP_TREMOLO_SPEED:
        block.tremolo.speed = value;
        // Unlike the depth, the speed isn't held to the knob's 0..10 range here; it passes through
        // fixFloat only.
        tremolo.setSpeed(fixFloat(value));
        return true;
    case OVX_PARAM_PREAMP_TREMOLO_DEPTH:
        block.tremolo.depth = value;
        tremolo.setDepth(snd3PreampKnob(value));
        return true;
    default: return false;
    }
}

// Answers from the block, not from the pots or the tremolo, whose values have been clamped.
template <typename tFLOAT, int tQUALITYMODE>
bool pre_03<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PRE_03_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_PREAMP_GAIN_1: return this->readFloat(block.volume1, f);
    case OVX_PARAM_PREAMP_GAIN_2: return this->readFloat(block.volume2, f);
    case OVX_PARAM_PREAMP_TREMOLO_SPEED: return this->readFloat(block.tremolo.speed, f);
    case OVX_PARAM_PREAMP_TREMOLO_DEPTH: return this->readFloat(block.tremolo.depth, f);
    default: return this->getLevelOrToneKnob(id, block.levelDb, block.tonestack, f);
    }
}

// Shows the tubes and the tone stack in signal order. The pages refer to this object's block and
// stages, so it must outlive their use.
template <typename tFLOAT, int tQUALITYMODE>
bool pre_03<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PRE_03_DATA& block = this->m_preset;
    // The two input stages share a column.
    dialog->addTube(&block.channel1Stage, "Input stage (Channel I)", &channel1Stage, 0, 0);
    dialog->addTube(&block.channel2Stage, "Input stage (Channel II)", &channel2Stage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&block.triode, "Triode", &triode, 0, 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    return true;
}

void pre_03_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_03", pre_03, OVX_CATEGORY_PREAMPS);
}

// Other sources can link only these two pairs, because the member bodies are in this .cpp; a
// further pair needs its own line here.
template class pre_03<float, 0>;
template class pre_03<double, 1>;
