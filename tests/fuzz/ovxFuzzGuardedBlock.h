// A block of samples as a host hands it to a plug-in, and a guard after its frames that the
// plug-in must leave alone: the address checker is told the guard is not the plug-in's (where the
// build has one), and guardIntact() compares it afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVX_FUZZ_POISON 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define OVX_FUZZ_POISON 1
#endif
#ifdef OVX_FUZZ_POISON
#include <sanitizer/asan_interface.h>
#endif

// Samples past a block's frames.
constexpr int kOvxFuzzGuardFrames = 16;

template <typename T>
class ovxFuzzGuardedBlock
{
public:
    explicit ovxFuzzGuardedBlock(int frames)
        : m_iFrames(frames), m_samples(new T[static_cast<std::size_t>(frames + kOvxFuzzGuardFrames)])
    {
        std::memset(guard(), 0xA5, kOvxFuzzGuardFrames * sizeof(T));
#ifdef OVX_FUZZ_POISON
        ASAN_POISON_MEMORY_REGION(guard(), kOvxFuzzGuardFrames * sizeof(T));
#endif
    }
    ~ovxFuzzGuardedBlock()
    {
#ifdef OVX_FUZZ_POISON
        ASAN_UNPOISON_MEMORY_REGION(guard(), kOvxFuzzGuardFrames * sizeof(T));
#endif
    }
    ovxFuzzGuardedBlock(const ovxFuzzGuardedBlock&) = delete;
    ovxFuzzGuardedBlock& operator=(const ovxFuzzGuardedBlock&) = delete;

    T* data() { return m_samples.get(); }
    int frames() const { return m_iFrames; }
    bool guardIntact()
    {
#ifdef OVX_FUZZ_POISON
        ASAN_UNPOISON_MEMORY_REGION(guard(), kOvxFuzzGuardFrames * sizeof(T));
#endif
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(guard());
        const bool intact =
            std::all_of(bytes, bytes + kOvxFuzzGuardFrames * sizeof(T), [](std::uint8_t b) { return b == 0xA5; });
#ifdef OVX_FUZZ_POISON
        ASAN_POISON_MEMORY_REGION(guard(), kOvxFuzzGuardFrames * sizeof(T));
#endif
        return intact;
    }

private:
    T* guard() { return m_samples.get() + m_iFrames; }
    int m_iFrames;
    std::unique_ptr<T[]> m_samples;
};
