/*
 * Holds the settings of the three routing modules and turns the merge's settings into six branch
 * gains. Splitter A owns the data block and its preset handling; splitter B and the merge inherit
 * both. Preset bytes go into the block unchecked, and OnPrepare then passes them through the
 * setters, which in the merge end in computeGains. mergeBranches reads only those finished gains,
 * so a block change reaches the sound once they are recomputed. A separate helper works on routing
 * kinds alone and flags merges that lack a splitter before them.
 */
#include "ovxSplitter.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxSplitter";
constexpr float kCentre = 50.0f;
} // namespace

template <typename tFLOAT, int tQUALITYMODE>
utl_splitter_a<tFLOAT, tQUALITYMODE>::utl_splitter_a(Sn_miscNativeAccess* engine)
    : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
{
    // Clears the reserved bytes too, so the preset of a new module has no undefined content.
    std::memset(&m_data, 0, sizeof m_data);
    m_data.fMix = kCentre;
    m_data.fPanA = kCentre;
    m_data.fPanB = kCentre;
    m_data.iInvertB = 0;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_splitter_a<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_splitter_a<double, 1>::OnPrepare"
                                          : "utl_splitter_a<float, 0>::OnPrepare");
    // Copies first: each setter may recompute from the block it writes into.
    const float panA = ovxCrackers::fixFloat(m_data.fPanA);
    const float panB = ovxCrackers::fixFloat(m_data.fPanB);
    const float mix = ovxCrackers::fixFloat(m_data.fMix);
    // Only the exact switch word counts as on; any other stored number, 1 included, reads as not
    // inverted.
    const bool invert = m_data.iInvertB == ovxcRecordSwitch::kOn;
    this->setFloat(OVX_PARAM_MERGE_PAN_A, panA);
    this->setFloat(OVX_PARAM_MERGE_PAN_B, panB);
    this->setFloat(OVX_PARAM_MERGE_MIX, mix);
    this->setBool(OVX_PARAM_MERGE_INVERT, invert);
}

// Only the block changes here: the merge's gains keep their old values until a setter or OnPrepare
// runs. A short block replaces just the leading bytes, and a size of zero or less copies nothing
// but still answers true.
template <typename tFLOAT, int tQUALITYMODE>
bool utl_splitter_a<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    if (data)
    {
        // Anything beyond the block has no place in it.
        const int bytes = std::clamp(size, 0, static_cast<int>(sizeof m_data));
        std::memcpy(&m_data, data, static_cast<size_t>(bytes));
        return true;
    }
    m_data.fMix = kCentre;
    m_data.fPanA = kCentre;
    m_data.fPanB = kCentre;
    m_data.iInvertB = 0;
    return true;
}

// The caller owns the returned array and must release it with delete[].
template <typename tFLOAT, int tQUALITYMODE>
unsigned char* utl_splitter_a<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    auto* copy = new unsigned char[sizeof m_data];
    std::memcpy(copy, &m_data, sizeof m_data);
    return copy;
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_splitter_merge<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    SPLITTER_DATA& d = this->m_data;
    switch (id)
    {
    case OVX_PARAM_MERGE_MIX: d.fMix = f; break;
    case OVX_PARAM_MERGE_PAN_A: d.fPanA = f; break;
    case OVX_PARAM_MERGE_PAN_B: d.fPanB = f; break;
    case OVX_PARAM_MERGE_INVERT: d.iInvertB = b ? ovxcRecordSwitch::kOn : 0; break;
    // An unknown id leaves before the gains are touched.
    default: return false;
    }
    computeGains();
    return true;
}

// Values are not held to 0 .. 100 here, unlike in computeGains. Only the pointer that matches the
// parameter's type is written.
template <typename tFLOAT, int tQUALITYMODE>
bool utl_splitter_merge<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const SPLITTER_DATA& d = this->m_data;
    switch (id)
    {
    case OVX_PARAM_MERGE_MIX: *f = ovxCrackers::fixFloat(d.fMix); return true;
    case OVX_PARAM_MERGE_PAN_A: *f = ovxCrackers::fixFloat(d.fPanA); return true;
    case OVX_PARAM_MERGE_PAN_B: *f = ovxCrackers::fixFloat(d.fPanB); return true;
    case OVX_PARAM_MERGE_INVERT: *b = d.iInvertB == ovxcRecordSwitch::kOn; return true;
    default: return false;
    }
}

// Example: mix 25, pan A 50, pan B 100, inverted. Then a = 0.75 and b = -0.25, so branch A gets
// 0.75 left, right and mono, and branch B gets 0 left, -0.5 right and -0.25 mono.
template <typename tFLOAT, int tQUALITYMODE>
void utl_splitter_merge<tFLOAT, tQUALITYMODE>::computeGains()
{
    const SPLITTER_DATA& d = this->m_data;
    // Mix and pans are held to their knobs' range where they become gains.
    const float m = ovxMergePercent(d.fMix) * 0.01f;
    const float b = d.iInvertB == ovxcRecordSwitch::kOn ? -m : m;
    const float a = 1.0f - m;
    // A centred pan (50) gives both sides the branch's full weight; 0 puts it all, doubled, left.
    const float panA = ovxMergePercent(d.fPanA) / kCentre;
    const float panB = ovxMergePercent(d.fPanB) / kCentre;
    // mergeBranches depends on this order: channel k uses entries k and 3 + k, mono uses 2 and 5.
    m_gains[0] = a * (2.0f - panA);
    m_gains[1] = a * panA;
    m_gains[2] = a;
    m_gains[3] = b * (2.0f - panB);
    m_gains[4] = b * panB;
    m_gains[5] = b;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_splitter_merge<tFLOAT, tQUALITYMODE>::mergeBranches(Buffer* branchA, Buffer* branchB, Buffer* mainPath,
                                                             int frames, int channelCount)
{
    auto mix = [frames](const tFLOAT* a, const tFLOAT* b, tFLOAT* out, float gainA, float gainB)
    {
        // Converted once, so the loop computes in the sample type.
        const tFLOAT ga = gainA, gb = gainB;
        for (int i = 0; i < frames; ++i)
            out[i] = ga * a[i] + gb * b[i];
    };
    // One channel has no sides, so the pans have no effect.
    if (channelCount == 1)
    {
        mix(branchA[0].data, branchB[0].data, mainPath[0].data, m_gains[2], m_gains[5]);
        return;
    }
    // Channels beyond the second are left unwritten.
    for (int k = 0; k < std::min(channelCount, 2); ++k)
        mix(branchA[k].data, branchB[k].data, mainPath[k].data, m_gains[k], m_gains[3 + k]);
}

std::vector<bool> ovxStrayMergeModules(const std::vector<int>& routingKinds)
{
    std::vector<bool> stray(routingKinds.size(), false);
    bool seenA = false;
    bool seenB = false;
    for (size_t i = 0; i < routingKinds.size(); ++i)
    {
        // The flags are never cleared, so splitters seen once also count for later merges. Kinds
        // 1, 3, 2, 3 flag only the first merge.
        seenA = seenA || routingKinds[i] == 1;
        seenB = seenB || routingKinds[i] == 2;
        if (routingKinds[i] == 3)
            stray[i] = !(seenA && seenB);
    }
    return stray;
}

void utl_splitter_register(ovxModuleCoreList& cores)
{
    cores.push_back(
        MODULE_CORE_INFO("utl_splitter_a", OVX_CATEGORY_TOOLS, THE_MODULE_ALLOCATORS(utl_splitter_a), false));
    cores.push_back(
        MODULE_CORE_INFO("utl_splitter_b", OVX_CATEGORY_TOOLS, THE_MODULE_ALLOCATORS(utl_splitter_b), false));
    cores.push_back(
        MODULE_CORE_INFO("utl_splitter_merge", OVX_CATEGORY_TOOLS, THE_MODULE_ALLOCATORS(utl_splitter_merge), true));
}

// The member definitions live in this source file, so other sources can link only the combinations
// instantiated here.
template class utl_splitter_a<float, 0>;
template class utl_splitter_a<double, 1>;
template class utl_splitter_b<float, 0>;
template class utl_splitter_b<double, 1>;
template class utl_splitter_merge<float, 0>;
template class utl_splitter_merge<double, 1>;
