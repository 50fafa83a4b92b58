/*
 * Captures the first two channels into rings without altering the audio and copies a ring out as
 * floats when asked. The constructor only sets defaults; the rings get their length in OnPrepare,
 * and until then processBlock skips them and a fetch yields zeros. The display settings are stored
 * and returned, and the capture does not depend on them.
 */
#include "utl_fanalyzer.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/utl_fanalyzer";
}

template <typename tFLOAT, int tQUALITYMODE>
utl_fanalyzer<tFLOAT, tQUALITYMODE>::utl_fanalyzer(Sn_miscNativeAccess* engine) : Base(engine)
{
    this->guardPresetBlock();
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_fanalyzer<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.linearity = 6.0f;
    this->m_preset.dbOffset = 0.0f;
    this->m_preset.mean = 0;
    this->m_preset.slow = ovxcRecordSwitch::kOn;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_fanalyzer<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_fanalyzer<double, 1>::OnPrepare" : "utl_fanalyzer<float, 0>::OnPrepare");
    // Every prepare restarts the capture from silence.
    for (auto& ring : m_rings)
        ring.setLength(kRingLength);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_fanalyzer<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // A mono block writes ring 0 only, so ring 1 keeps whatever it held before.
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        auto& ring = m_rings[c];
        if (ring.length <= 0)
            continue;
        const tFLOAT* x = buffers[c].data;
        for (int i = 0; i < frames; ++i)
            ring.process(x[i]);  // read and write index advance together: the read index is the oldest
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_fanalyzer<tFLOAT, tQUALITYMODE>::getArrayParameter(int id, float* destination, int count)
{
    if (id != OVX_PARAM_ANALYSER_RING1 && id != OVX_PARAM_ANALYSER_RING2)
        return false;
    // The id is known here, so the answer is true even with nothing to fill; false is kept for
    // foreign ids.
    if (count <= 0 || destination == nullptr)
        return true;
    const auto& ring = m_rings[id == OVX_PARAM_ANALYSER_RING1 ? 0 : 1];
    const int m = std::min(count, static_cast<int>(ring.length));
    for (int k = 0; k < m; ++k)
    {
        // Slot k = 0 is the read index, the oldest sample; k = 1 is the newest, and larger k goes
        // further back. With readIndex 0 and length 4096, k = 1 gives -1, which wraps to slot
        // 4095.
        int index = ring.readIndex - k;
        if (index < 0)
            index += ring.length;
        destination[k] = static_cast<float>(ring.buffer[index]);
    }
    std::fill(destination + m, destination + count, 0.0f);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_fanalyzer<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    switch (id)
    {
    case OVX_PARAM_ANALYSER_LINEARITY: this->m_preset.linearity = f; return true;
    case OVX_PARAM_ANALYSER_DB_OFFSET: this->m_preset.dbOffset = f; return true;
    case OVX_PARAM_ANALYSER_MEAN: this->m_preset.mean = b ? ovxcRecordSwitch::kOn : 0; return true;
    case OVX_PARAM_ANALYSER_SLOW: this->m_preset.slow = b ? ovxcRecordSwitch::kOn : 0; return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_fanalyzer<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    switch (id)
    {
    case OVX_PARAM_ANALYSER_LINEARITY:
    case OVX_PARAM_ANALYSER_DB_OFFSET:
        // A null pointer is allowed: the call then only tells whether the id is known. The stored
        // float passes through fixFloat on the way out, while setParameter keeps it as given.
        if (f)
            *f = ovxCrackers::fixFloat(id == OVX_PARAM_ANALYSER_LINEARITY ? this->m_preset.linearity : this->m_preset.dbOffset);
        return true;
    case OVX_PARAM_ANALYSER_MEAN:
    case OVX_PARAM_ANALYSER_SLOW:
        if (b)
            *b = ovxcRecordSwitch::isOn(id == OVX_PARAM_ANALYSER_MEAN ? this->m_preset.mean : this->m_preset.slow);
        return true;
    default: return false;
    }
}

// The member definitions are in this .cpp and the header declares these two extern, so another
// type and mode pair needs a line in both places.
template class utl_fanalyzer<float, 0>;
template class utl_fanalyzer<double, 1>;

void utl_fanalyzer_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_fanalyzer", utl_fanalyzer, OVX_CATEGORY_TOOLS);
}
