// MIDI as a VST 2 host hands it over: an event list through the process-events request, then a
// block through the process call. The input is the list's events back to back, 32 bytes each (the
// size of a MIDI event), every field as the input has it: type, byte size, frame position, flags,
// note length and offset, the three MIDI bytes and the rest.
//
// Promises checked: no event is read beyond the bytes it claims; the plug-in plays finite samples
// afterwards.

#include "ovxFuzzVstHost.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
constexpr std::size_t kEventBytes = sizeof(VstMidiEvent);
static_assert(kEventBytes == 32);

// A chain with the routing modules whose parameters, and the engine's output level, are mapped to
// controllers 1 to 6 of channel 1, as a user would map them.
ovxFuzzPlugin& mappedPlugin()
{
    static ovxFuzzPlugin plugin;
    static const bool mapped = [] {
        Sn_miscNativeAccess* engine = plugin.engine();
        engine->insertModuleLast(engine->getStockIndex("utl_splitter_merge"));
        const int merge = engine->getModuleCount() - 1;
        const int assignments[][3] = {{merge, 141, 1}, {merge, 230, 2}, {merge, 231, 3},
                                      {merge, 19, 4},  {0, 114, 5},     {-1, 28, 6}};
        for (const auto& a : assignments)
            engine->setParamMapEntry(a[0], a[1], 0xB0, a[2]);
        return true;
    }();
    (void)mapped;
    return plugin;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlugin& plugin = mappedPlugin();
    const std::size_t count = std::min<std::size_t>(size / kEventBytes, 4096);
    // Each event in a block of its own, exactly its 32 bytes long, so that a read past an event
    // is seen by the address checker.
    std::vector<std::unique_ptr<std::uint8_t[]>> events;
    std::vector<std::uint8_t> list(sizeof(VstEvents) + count * sizeof(VstEvent*), 0);
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = static_cast<VstInt32>(count);
    // The list runs on past the two pointers the record declares, as every host lays it out.
    auto* pointers = reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events));
    for (std::size_t k = 0; k < count; ++k)
    {
        events.emplace_back(new std::uint8_t[kEventBytes]);
        std::memcpy(events.back().get(), data + k * kEventBytes, kEventBytes);
        pointers[k] = reinterpret_cast<VstEvent*>(events.back().get());
    }
    plugin.call(effProcessEvents, 0, 0, header);
    plugin.play();
    return 0;
}
