/*
 * Runs the tremolo pedal on a single ovxcTremolo driven by the preset block. The block keeps each
 * value as it was set, while the tremolo gets the depth only after heldDepth has limited it.
 * OnPrepare sets the tremolo up from the block and processBlock sends the samples through it. A
 * parameter change goes to both the block and the running tremolo, so a later OnPrepare starts
 * from the same settings.
 */
#include "fx_tremolo.h"

#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_tremolo";
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_tremolo<tFLOAT, tQUALITYMODE>::fx_tremolo(Sn_miscNativeAccess* engine) : Base(engine)
{
    // During construction this virtual call resolves to this class's version, even if a derived
    // class overrides it.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_tremolo<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.settings.speed = 6.0f;
    this->m_preset.settings.depth = 7.0f;
    this->m_preset.settings.speedUp = 0.0f;
    this->m_preset.settings.speedDown = 0.0f;
    this->m_preset.settings.mode = ovxcRecordSwitch::kOn;
}

// The depth as the gain table uses it: 0..10, so that the gain stays within 0..1 whatever a block
// holds (a depth of 1e30 would amplify by 1e29, a negative one above unity).
template <typename tFLOAT, int tQUALITYMODE>
float fx_tremolo<tFLOAT, tQUALITYMODE>::heldDepth(float stored)
{
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_tremolo<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_tremolo");
    // A copy, so that limiting the depth leaves the preset as stored: a block holding 12 runs at
    // 10, and getParameter still reports 12.
    ovxcTremoloRecord settings = this->m_preset.settings;
    settings.depth = heldDepth(settings.depth);
    m_tremolo.setup(tFLOAT(this->getHostSampleRate()), settings);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_tremolo<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFinite(m_tremolo);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_tremolo<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    m_tremolo.setChannelCount(channelCount < 2 ? channelCount : 2);
    // Fetched once per block and shared by the process calls of all its samples.
    auto stages = m_tremolo.tubeSet();
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount,
                              [&](tFLOAT x, int c) { return m_tremolo.process(x, c, stages); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_tremolo<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    if (id != kDepth)
        return Core::setFloat(id, value);
    // The 256 gains are computed here, on the caller's stack, and copied in under the lock.
    tFLOAT table[256];
    ovxcTremolo<tFLOAT, tQUALITYMODE>::depthTable(table, heldDepth(value));
    // The stored depth and the gain table change under one lock, so code holding the engine lock
    // never sees one without the other.
    this->lockEngine();
    this->m_preset.settings.depth = value;
    m_tremolo.setTable(table);
    this->unlockEngine();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_tremolo<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    ovxcTremoloRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kSpeed:
        s.speed = f;
        m_tremolo.setSpeed(f);
        return true;
    case kDepth:
        // setFloat handles depth itself, so this case serves callers that come straight here;
        // setDepth then takes the place of the table built there.
        s.depth = f;
        m_tremolo.setDepth(heldDepth(f));
        return true;
    case kSpeedUp:
        s.speedUp = f;
        m_tremolo.setSpeedUp(f);
        return true;
    case kSpeedDown:
        s.speedDown = f;
        m_tremolo.setSpeedDown(f);
        return true;
    case kTubeMode:
        s.mode = b ? ovxcRecordSwitch::kOn : 0;
        m_tremolo.setTubeMode(b);
        return true;
    default:
        return false;
    }
}

// Writes f for the four numeric ids and b for the tube mode, leaving the other pointer untouched.
// An unknown id writes nothing and returns false.
template <typename tFLOAT, int tQUALITYMODE>
bool fx_tremolo<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const ovxcTremoloRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kSpeed: *f = ovxCrackers::fixFloat(s.speed); return true;
    case kDepth: *f = ovxCrackers::fixFloat(s.depth); return true;
    case kSpeedUp: *f = ovxCrackers::fixFloat(s.speedUp); return true;
    case kSpeedDown: *f = ovxCrackers::fixFloat(s.speedDown); return true;
    case kTubeMode: *b = ovxcRecordSwitch::isOn(s.mode); return true;
    default: return false;
    }
}

void fx_tremolo_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_tremolo", fx_tremolo, OVX_CATEGORY_STOMPBOXES);
}

template class fx_tremolo<float, 0>;
template class fx_tremolo<double, 1>;
