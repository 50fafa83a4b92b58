/*
 * Runs a signal through an input gain, a double-precision tube stage, a DC-blocking high pass and
 * an output gain, sample by sample. The preset block holds the settings; OnPrepare turns them into
 * working state by configuring the stage and the filter and sending both levels through the
 * parameter setter. Level changes reach the gains at once, while edits to the tube record wait for
 * the next prepare. The editor and the tweak page are handed the same record and the live stage.
 */
#include "utl_tube.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxTubeEditorAccess.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/utl_tube";
}

template <typename tFLOAT, int tQUALITYMODE>
utl_tube<tFLOAT, tQUALITYMODE>::utl_tube(Sn_miscNativeAccess* engine) : Base(engine), m_stage(std::make_unique<Stage>())
{
    // Only the block gets its defaults here; both gains stay at 1 until OnPrepare or setParameter
    // works them out from the stored levels.
    this->guardPresetBlock();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tube<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.inputLevel = 0.0f;
    this->m_preset.outputLevel = kDefaultOutputDb;
    Stage::setDefaultRecord(kDefaultTubeType, this->m_preset.tube);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tube<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_tube<double, 1>::OnPrepare" : "utl_tube<float, 0>::OnPrepare");
    const float fs = this->getHostSampleRate();
    // The stage takes its copy of the record here, so this has to run again before an edited tube
    // or circuit is heard.
    m_stage->configure(fs, &this->m_preset.tube);
    // 25 Hz, or 0.49 fs at the lowest rates (the filter holds its corner there); only the
    // first-order section runs. Its history carries over from the last prepare.
    m_dcBlocker.initHighPass(tFLOAT(fs), tFLOAT(kDcCorner), tFLOAT(0.5f));
    // Going through the setter updates the gain and also writes the repaired level back into the
    // block, so a damaged preset value does not stay there.
    this->setFloat(OVX_PARAM_TUBE_TOOL_OUTPUT, ovxCrackers::fixFloat(this->m_preset.outputLevel));
    this->setFloat(OVX_PARAM_TUBE_TOOL_INPUT, ovxCrackers::fixFloat(this->m_preset.inputLevel));
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tube<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(*m_stage, m_dcBlocker);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tube<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The index c picks the stage's and the filter's own memory for that channel, so it is held to
    // 0 and 1; further channels pass unchanged.
    const int channels = std::min(channelCount, 2);
    const tFLOAT in = m_inputGain;
    const tFLOAT out = m_outputGain;
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        for (int i = 0; i < frames; ++i)
        {
            // The product in the module's precision, then the stage's double precision.
            const double a = ovxFlushTiny(static_cast<double>(tFLOAT(x[i] * in)));
            const double t = m_stage->process(a, 1.0, c);
            // DC is removed before the output gain, so a level change scales a signal already
            // centred on zero instead of making the stage's offset jump. At -16 dB, a factor of
            // about 0.16, a 30 V swing leaves as roughly 4.8.
            const tFLOAT y = m_dcBlocker.processFirstOrder(static_cast<tFLOAT>(t), c);
            x[i] = y * out;
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tube<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    switch (id)
    {
    case OVX_PARAM_TUBE_TOOL_INPUT:
        // The block keeps the value as given; getParameter repairs it on reading.
        this->m_preset.inputLevel = f;
        m_inputGain = tFLOAT(ovxStoredLevelGain(f));
        return true;
    case OVX_PARAM_TUBE_TOOL_OUTPUT:
        this->m_preset.outputLevel = f;
        m_outputGain = tFLOAT(ovxStoredLevelGain(f));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tube<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    float value;
    switch (id)
    {
    case OVX_PARAM_TUBE_TOOL_INPUT: value = ovxCrackers::fixFloat(this->m_preset.inputLevel); break;
    case OVX_PARAM_TUBE_TOOL_OUTPUT: value = ovxCrackers::fixFloat(this->m_preset.outputLevel); break;
    default: return false;
    }
    // A null f still returns true, so the result tells only whether the id is known.
    if (f)
        *f = value;
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tube<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    dialog->addTube(&this->m_preset.tube, "Single tube stage", m_stage.get(), 0, 0);
    dialog->advanceColumn();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tube<tFLOAT, tQUALITYMODE>::attachTubeEditor(wxWindow* page)
{
    // A page that is not a tube editor gives null here and is left alone.
    if (auto* editor = ovxSpeakerModelEditorOf<ovxTubeEditorAccess>(page))
        editor->set(tubeRecord(), this, m_stage.get(), 1, 1);
}

// The header declares both instantiations extern, so they must be defined here, where the member
// bodies are visible, or users of the class fail to link.
template class utl_tube<float, 0>;
template class utl_tube<double, 1>;

void utl_tube_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_tube", utl_tube, OVX_CATEGORY_TOOLS);
}

OVX_SUITE_PARAMETER_EXCLUSION("utl_tube", OVX_PARAM_TUBE_TOOL_OUTPUT,
                              "the stage swings tens of volts, which the default -16 dB brings to a few units; an "
                              "output level from about +12 dB up lifts that above the engine's limit of 100 for a "
                              "broken block, as a user's knob would; the module's own tests check its levels");
OVX_SUITE_EXCLUSION("utl_tube", ovxSuiteCheck::hostilePresets,
                    "a block with every value huge holds both levels at +32 dB, which lifts the stage's swing of "
                    "tens of volts far above the engine's limit of 100 for a broken block; the module's own table "
                    "of damaged blocks checks finite output");
