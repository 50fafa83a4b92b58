#pragma once
// The routing modules: utl_splitter_a starts branch A, utl_splitter_b starts branch B, and
// utl_splitter_merge mixes both branches back into the main path (dry/wet mix, a pan per branch,
// sign inversion of branch B). The chain runner recognises them by their routing kind and does the
// copying; the splitters process nothing themselves.

#include "ovxCrackers.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcModuleCore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The data block all three carry as their preset data (a storage format: 80 bytes).
struct SPLITTER_DATA
{
    float fMix;                // percent of branch B in the result (parameter 141)
    float fPanA;               // 0 left, 50 centre, 100 right (parameter 230)
    float fPanB;               // same scale (parameter 231)
    std::int32_t iInvertB;     // switch word: 2006 inverts branch B (parameter 19)
    std::uint8_t reserved[64]; // carried through presets unchanged
};
static_assert(sizeof(SPLITTER_DATA) == 80);

constexpr int OVX_PARAM_MERGE_INVERT = 19;
constexpr int OVX_PARAM_MERGE_MIX = 141;
constexpr int OVX_PARAM_MERGE_PAN_A = 230;
constexpr int OVX_PARAM_MERGE_PAN_B = 231;

// A stored mix or pan as the merge plays it and its panel shows it: held to its knob's range 0 .. 100
// (a stored pan of 1e30 would otherwise scale a branch by 1e28). The stored value stays as it is.
inline float ovxMergePercent(float stored)
{
    return std::clamp(ovxCrackers::fixFloat(stored), 0.0f, 100.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
class utl_splitter_a : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    explicit utl_splitter_a(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_splitter_a)

    const char* moduleName() override { return "utl_splitter_a"; }
    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int routingKind() override { return 1; }
    // Re-applies the data block through the module's own typed setters (the merge computes its gains).
    void OnPrepare() override;
    // With data: copies at most the 80-byte block. Without: mix and pans 50, no inversion; the
    // reserved bytes stay as they are.
    bool setPresetBlock(const unsigned char* data, int size) override;
    int presetDataSize() override { return static_cast<int>(sizeof(SPLITTER_DATA)); }
    unsigned char* OnGetPreset() override;
    void OnWritePreset(unsigned char* data) override { std::memcpy(data, &m_data, sizeof m_data); }

    const SPLITTER_DATA& data() const { return m_data; }

protected:
    SPLITTER_DATA m_data;
};

template <typename tFLOAT, int tQUALITYMODE>
class utl_splitter_b : public utl_splitter_a<tFLOAT, tQUALITYMODE>
{
public:
    using utl_splitter_a<tFLOAT, tQUALITYMODE>::utl_splitter_a;
    OVX_MODULE_CREATE_FUNCTION(utl_splitter_b)

    const char* moduleName() override { return "utl_splitter_b"; }
    int routingKind() override { return 2; }
};

template <typename tFLOAT, int tQUALITYMODE>
class utl_splitter_merge : public utl_splitter_a<tFLOAT, tQUALITYMODE>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using utl_splitter_a<tFLOAT, tQUALITYMODE>::utl_splitter_a;
    OVX_MODULE_CREATE_FUNCTION(utl_splitter_merge)

    const char* moduleName() override { return "utl_splitter_merge"; }
    int routingKind() override { return 3; }
    // Audio thread, under the engine lock; no allocation. out = gain A x A + gain B x B per channel;
    // with one channel the mono gains.
    void mergeBranches(Buffer* branchA, Buffer* branchB, Buffer* mainPath, int frames, int channelCount) override;
    // Mix, pans and inversion; any change recomputes the branch gains.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Branch A left, right, mono, then branch B left, right, mono.
    const float* gains() const { return m_gains; }

private:
    void computeGains();

    float m_gains[6] = {};
};

// Appends the catalogue records of the three routing modules, in this order; only the merge is
// offered in the module chooser (it brings both splitters along).
void utl_splitter_register(ovxModuleCoreList& cores);

// Which merge modules of a chain, given by its routing kinds in chain order, have no splitter A or
// no splitter B before them: such a merge mixes branches no block has written (silence, or what an
// earlier chain left there) over everything before it. True at those positions. A splitter without
// a merge after it plays the chain as it stood at the splitter, as with the merge switched off.
std::vector<bool> ovxStrayMergeModules(const std::vector<int>& routingKinds);
