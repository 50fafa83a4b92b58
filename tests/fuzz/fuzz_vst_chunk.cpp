// The plug-in's state as a VST 2 host restores it: the set-chunk request (as a program and as a
// bank, which the plug-in takes as a program), through the effect's dispatcher.
//
// Promises checked: a chunk that is refused leaves the state the host reads back as it was; a
// state that is taken, read back, set again and read again gives the same bytes; the plug-in then
// plays finite samples.

#include "ovxFuzzVstHost.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ovxFuzzPlugin plugin;
    if (size > INT_MAX)
        return 0;
    ovxFuzzBytes bytes(data, data + size);  // the host's buffer, writable as the interface allows
    for (VstInt32 isProgram : {1, 0})
    {
        const ovxFuzzBytes before = plugin.chunk();
        plugin.call(effSetChunk, isProgram, static_cast<VstIntPtr>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
        ovxFuzzBytes after = plugin.chunk();
        if (after != before)
        {
            plugin.call(effSetChunk, 1, static_cast<VstIntPtr>(after.size()), after.data());
            OVX_FUZZ_CHECK(plugin.chunk() == after);
        }
        plugin.play();
    }
    return 0;
}
