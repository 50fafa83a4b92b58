#include "compressor_tube.h"

#include "ovxSuiteExclusions.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr const char* kSource = "SonderixGen3/compressor_tube";
constexpr float kSideChainHz = 10.0f;
constexpr float kBassCutHz = 200.0f;
// How long the stages take to follow a change of the saturation knob.
constexpr double kDriveGlideMs = 50.0;
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
compressor_tube<tFLOAT, tQUALITYMODE>::compressor_tube(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_tube<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    COMPRESSOR_TUBE_BLOCK& b = this->m_preset;
    Compressor::writeDefaults(b.settings);

    Stage::setDefaultRecord(1, b.inputStage);
    b.inputStage.supplyVoltage = 450.0f;
    b.inputStage.clipSoftness = 1.0f;
    b.inputStage.cathodeCapacitor = 0.01f;
    b.inputStage.gridResistor = 1.0f;

    Stage::setDefaultRecord(1, b.outputStage);
    b.outputStage.character = 2;  // "Bright"
    b.outputStage.supplyVoltage = 450.0f;
    b.outputStage.clipSoftness = 1.0f;
    b.outputStage.cathodeCapacitor = 0.01f;
    b.outputStage.gridResistor = 1.0f;
    b.outputStage.noCathodeCapacitor = true;
    b.outputStage.extraHeadroomDb = -16.0f;

    // The transformer's six fields; its last 52 bytes stay as they are.
    b.transformer.matchingInteger = 3;
    b.transformer.primaryHighPass = 10.0f;
    b.transformer.secondaryLowPass = 12000.0f;
    b.transformer.directContribution = 0.05f;
    b.transformer.matchingCoefficient = -1.0f;
    b.transformer.fluxLeakage = 0.0003f;

    b.saturation = 0.0f;
    b.bassCut = ovxcRecordSwitch::kOn;
    b.outputLevelDb = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
float compressor_tube<tFLOAT, tQUALITYMODE>::attenuationForMu(float mu)
{
    const float ratio = 2.0f / ovxCrackers::fixFloat(mu);
    if (!(ratio > 0.0f) || !std::isfinite(ratio))
        return ovxSilenceDb;
    return static_cast<float>(4.328 * 2.0 * double(std::log(ratio)));
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor_tube<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    COMPRESSOR_TUBE_BLOCK& b = this->m_preset;
    dialog->addTube(&b.inputStage, "Input stage", &m_inputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.outputStage, "Output stage", &m_outputStage, 0, 0);
    dialog->advanceColumn();
    dialog->addTransformer(&b.transformer);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_tube<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "compressor_tube");
    const float rate = this->getHostSampleRate();
    COMPRESSOR_TUBE_BLOCK& b = this->m_preset;
    for (auto [stored, stage] : {std::pair{&b.inputStage, &m_inputStage}, std::pair{&b.outputStage, &m_outputStage}})
    {
        ovxcTubeRecord scratch = *stored;
        scratch.attenuationDb = attenuationForMu(stored->mu);
        stage->configure(rate, &scratch);
    }
    m_transformer.configure(tFLOAT(rate), b.transformer, false, 1.0f);
    m_sideChainFilter.initHighPass(tFLOAT(rate), tFLOAT(kSideChainHz), tFLOAT(0.5f));
    ovxcClearNonFinite(m_sideChainFilter);
    this->setBool(kBassCut, ovxcRecordSwitch::isOn(b.bassCut));
    this->setFloat(kSaturation, ovxCrackers::fixFloat(b.saturation));
    m_playedDrive = m_drive;  // a prepared module plays at its drive from the first sample
    m_driveStepsLeft = 0;
    m_playedSincePrepare = false;
    m_compressor.prepare(b.settings, tFLOAT(rate));
    this->setFloat(kOutputLevel, ovxCrackers::fixFloat(b.outputLevelDb));
    startAtRest();
}

// The stages and the transformer start from rest at every prepare, whatever they played before:
// the stages' reset leaves them as a long silence would, and the transformer is fed their rest, 0.
// (A stage away from its rest swings by volts and drifts back over a second, which the inverse
// drive and the make-up gain would turn into a thump of several times full scale.)
template <typename tFLOAT, int tQUALITYMODE>
void compressor_tube<tFLOAT, tQUALITYMODE>::startAtRest()
{
    m_inputStage.clearHistory();
    m_outputStage.clearHistory();
    for (auto* filter : {&m_transformer.m_plainHighPass, &m_transformer.m_primaryFilter, &m_transformer.m_secondaryFilter})
        ovxcClearHistory(*filter);
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_tube<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    m_compressor.rest();
    m_sideChainFilter.clearHistory();
    startAtRest();
}

template <typename tFLOAT, int tQUALITYMODE>
void compressor_tube<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    tFLOAT drive = m_drive;
    tFLOAT inverse = m_inverseDrive;
    const tFLOAT level = m_outputGain;
    for (int i = 0; i < frames; ++i)
    {
        if (m_driveStepsLeft > 0)
        {
            if (--m_driveStepsLeft == 0)
                m_playedDrive = m_drive;
            else
                m_playedDrive *= m_driveStep;
            drive = m_playedDrive;
            inverse = m_driveStepsLeft == 0 ? m_inverseDrive : tFLOAT(1) / m_playedDrive;
        }
        // A frame with a sample that is not a number passes as it came, so that it settles in no
        // stage or detector (the engine deals with the block that brought it).
        if (!snd3IsFinite(buffers[0].data[i]) || (channels == 2 && !snd3IsFinite(buffers[1].data[i])))
            continue;
        tFLOAT u[2] = {0, 0};
        tFLOAT power = 0;
        for (int c = 0; c < channels; ++c)
        {
            u[c] = tFLOAT(m_inputStage.process(double(buffers[c].data[i] * drive), 1.0, c)) * inverse;
            const tFLOAT s = m_sideChainFilter.processFirstOrder(u[c], c);
            power += s * s;
        }
        if (channels == 1)
            power += power;
        const tFLOAT g = m_compressor.frameGain(power);
        for (int c = 0; c < channels; ++c)
        {
            const tFLOAT y = tFLOAT(m_outputStage.process(double(u[c] * g * drive), 1.0, c)) * inverse;
            buffers[c].data[i] = m_transformer.process(y, c, tFLOAT(1), nullptr) * level;
        }
    }
    if (frames > 0)
        m_playedSincePrepare = true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor_tube<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    COMPRESSOR_TUBE_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kBassCut:
        block.bassCut = b ? ovxcRecordSwitch::kOn : 0;
        m_sideChainFilter.setFrequency(tFLOAT(b ? kBassCutHz : kSideChainHz));
        return true;
    case kOutputLevel:
        block.outputLevelDb = f;
        // +12 dB of make-up in front of the knob; the silent level stays silent.
        m_outputGain = tFLOAT(snd3LevelGain(ovxCrackers::fixFloat(f) + 12.0f));
        return true;
    case kSaturation:
    {
        block.saturation = f;
        const float drive = ovxcKnobValue(f, 0.0f, kMaxSaturation) + 0.1f;
        m_drive = tFLOAT(drive);
        m_inverseDrive = tFLOAT(1) / m_drive;
        // The stages glide to the new drive. At once, what they hold of the louder drive before
        // (a bias drifted by volts, their filters' memories) would leave them times the inverse of
        // the new one: the knob turned from 10 to 0 in one move burst 30 dB over the note.
        const int steps =
            m_playedSincePrepare ? static_cast<int>(kDriveGlideMs * 0.001 * this->getHostSampleRate()) : 0;
        m_driveStepsLeft = m_playedDrive == m_drive || steps < 1 ? 0 : steps;
        if (m_driveStepsLeft == 0)
            m_playedDrive = m_drive;
        else
            m_driveStep = tFLOAT(std::pow(double(m_drive) / double(m_playedDrive), 1.0 / steps));
        return true;
    }
    default:
        return m_compressor.setParameter(block.settings, id, f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool compressor_tube<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const COMPRESSOR_TUBE_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kBassCut: *b = ovxcRecordSwitch::isOn(block.bassCut); return true;
    case kOutputLevel: *f = ovxCrackers::fixFloat(block.outputLevelDb); return true;
    case kSaturation: *f = ovxCrackers::fixFloat(block.saturation); return true;
    default: return m_compressor.getParameter(block.settings, id, f);
    }
}

// Every field of the block but the two tube records is held where it acts; the records' fields are
// held by the tube stages to ranges in which they stay finite, not quiet.
OVX_SUITE_EXCLUSION("compressor_tube", ovxSuiteCheck::hostilePresets,
                    "a damaged tube record (120 dB of extra input headroom, a 10 kV supply) makes the stages "
                    "loud beyond the suite's bound of 100; finite, and tested field by field in test_effects");

void compressor_tube_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("compressor_tube", compressor_tube, OVX_CATEGORY_EFFECTS);
}

template class compressor_tube<float, 0>;
template class compressor_tube<double, 1>;
