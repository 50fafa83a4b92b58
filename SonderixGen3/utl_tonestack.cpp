/*
 * A tone stack runs as a tool module on up to two channels, in place. The preset record is the
 * master copy of the settings: OnPrepare configures m_toneStack from it, and setParameter updates
 * the record and the running tone stack together, so a knob change needs no new OnPrepare. The
 * tweak dialog and the page editor are both handed a pointer to that same record.
 */
#include "utl_tonestack.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxTonestackEditorAccess.h"
#include "ovxTweakPages.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/utl_tonestack";
}

template <typename tFLOAT, int tQUALITYMODE>
utl_tonestack<tFLOAT, tQUALITYMODE>::utl_tonestack(Sn_miscNativeAccess* engine) : Base(engine)
{
    this->guardPresetBlock();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tonestack<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.toneStack.bass = kDefaultKnob;
    this->m_preset.toneStack.middle = kDefaultKnob;
    this->m_preset.toneStack.treble = kDefaultKnob;
    // Unlike the three knobs above, knob4 and typeId have no case in setParameter or getParameter;
    // they start from these defaults and are otherwise reached through the record itself.
    this->m_preset.toneStack.knob4 = kDefaultKnob;
    this->m_preset.toneStack.typeId = kDefaultType;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tonestack<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_tonestack<double, 1>::OnPrepare" : "utl_tonestack<float, 0>::OnPrepare");
    // The record as stored: the tone stack sanitises each knob where it reads it.
    m_toneStack.configure(tFLOAT(this->getHostSampleRate()), this->m_preset.toneStack);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tonestack<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // A NaN or infinity left in a stage could carry over into later samples, so the tone stack is
    // handed over for clearing once processing ends.
    ovxcClearNonFiniteStages(m_toneStack);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tonestack<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Channels beyond the second pass unchanged: with 6 channels only 0 and 1 are processed, with
    // 1 just channel 0.
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        for (int i = 0; i < frames; ++i)
            x[i] = m_toneStack.process(x[i], c);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tonestack<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    // The record keeps f as it came while the tone stack gets the fixFloat result. getParameter
    // applies fixFloat on reading, so a caller is given the value in the same form as the tone
    // stack.
    const tFLOAT knob = tFLOAT(ovxCrackers::fixFloat(f));
    switch (id)
    {
    case OVX_PARAM_TONESTACK_BASS:
        this->m_preset.toneStack.bass = f;
        m_toneStack.setBass(knob);
        return true;
    case OVX_PARAM_TONESTACK_MIDDLE:
        this->m_preset.toneStack.middle = f;
        m_toneStack.setMiddle(knob);
        return true;
    case OVX_PARAM_TONESTACK_TREBLE:
        this->m_preset.toneStack.treble = f;
        m_toneStack.setTreble(knob);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tonestack<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    float value;
    switch (id)
    {
    case OVX_PARAM_TONESTACK_BASS: value = this->m_preset.toneStack.bass; break;
    case OVX_PARAM_TONESTACK_MIDDLE: value = this->m_preset.toneStack.middle; break;
    case OVX_PARAM_TONESTACK_TREBLE: value = this->m_preset.toneStack.treble; break;
    default: return false;
    }
    // A null f still returns true, which tells the caller that the id is known.
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tonestack<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    // The dialog gets the address of the live record, so edits made through it land in the preset
    // block.
    dialog->addTonestack(&this->m_preset.toneStack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tonestack<tFLOAT, tQUALITYMODE>::attachTonestackEditor(wxWindow* page)
{
    // A page for which no tone stack editor is found is left as it is.
    if (auto* editor = ovxSpeakerModelEditorOf<ovxTonestackEditorAccess>(page))
        editor->set(&this->m_preset.toneStack, this);
}

template class utl_tonestack<float, 0>;
template class utl_tonestack<double, 1>;

void utl_tonestack_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_tonestack", utl_tonestack, OVX_CATEGORY_TOOLS);
}
