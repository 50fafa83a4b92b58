#pragma once
// The base of a module whose stored settings are one plain block: a trivially copyable struct laid
// out exactly as the block is stored (little-endian 32-bit fields, no padding). The block lies
// directly after the core, between two guard words; the base answers the three preset operations
// of the module interface, so a module only writes its defaults.
//
//   struct MY_BLOCK { float gain; float level; std::uint8_t reserved[64]; };
//   class my_module : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, MY_BLOCK> { ... };
//
// setPresetBlock copies at most the block, whatever size it is handed: a stored blob longer than
// the block (the core hands over its whole payload) leaves the bytes beyond the block unread.

#include "ovxcModuleCore.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class ovxcPresetBlockModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
    static_assert(std::is_trivially_copyable_v<tBLOCK>, "a preset block is copied byte for byte");

public:
    using Block = tBLOCK;
    static constexpr int kBlockSize = static_cast<int>(sizeof(tBLOCK));

    // Construction thread. The block starts all zero; the module's constructor writes its defaults.
    explicit ovxcPresetBlockModule(Sn_miscNativeAccess* engine) : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
    {
        std::memset(static_cast<void*>(&m_preset), 0, sizeof m_preset);
    }

    // Under the engine lock. With data: copies min(size, block size) bytes over the start of the
    // block (the rest keeps its bytes). Without: the module's defaults, every other byte kept.
    // Recomputes nothing: the block reaches the sound at the next OnPrepare.
    bool setPresetBlock(const unsigned char* data, int size) override
    {
        if (!ovxReadPresetBlock(&m_preset, kBlockSize, data, size))
            writeDefaults();
        return true;
    }

    int presetDataSize() override { return kBlockSize; }

    // Allocates: a copy of the block the caller frees with delete[].
    unsigned char* OnGetPreset() override { return ovxCopyPresetBlock(&m_preset, kBlockSize); }
    // In place, without an allocation: a host reads the state on its audio thread.
    void OnWritePreset(unsigned char* data) override { std::memcpy(data, &m_preset, kBlockSize); }

    // The block as it is stored (tests, panels).
    const tBLOCK& presetBlock() const { return m_preset; }

protected:
    // The module's listed defaults, written into the block; bytes without a default stay as they are.
    virtual void writeDefaults() = 0;

    // Points the core's second and third guard words at the words around the block, so a write
    // past either end of it is reported by the core's guard checks.
    void guardPresetBlock()
    {
        this->pCheckGuardBytes01 = &m_guardBeforeBlock;
        this->pCheckGuardBytes02 = &m_guardAfterBlock;
    }

    std::uint32_t m_guardBeforeBlock = OVX_GUARD_BYTES;
    tBLOCK m_preset;
    std::uint32_t m_guardAfterBlock = OVX_GUARD_BYTES;
};
