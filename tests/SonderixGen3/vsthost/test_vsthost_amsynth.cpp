// A real instrument of another maker in the module: Debian's amsynth (tools/setup.sh installs it), a
// synthesiser with no audio inputs that sounds the notes it is sent, in both engines.

#include "vsthost_test_support.h"

using namespace vsthost_test;

namespace
{
const char* const kSynth = "/usr/lib/vst/amsynth_vst.so";

template <typename T>
using VstHostAmsynth = BothEngines<T>;
TYPED_TEST_SUITE(VstHostAmsynth, ovxSampleTypes);

// A player with a MIDI keyboard and the guitar quiet: the chain had been silent in and out, so it
// was no longer run, the note never reached the synthesiser and nothing was heard.
TYPED_TEST(VstHostAmsynth, ItPlaysTheNotesItIsSentWhileTheInputIsSilent)
{
    using T = TypeParam;
    Rig<T> rig;
    Module<T>* module = insertWithLibrary(rig, kSynth);
    vsthostAccess& host = access(*module);
    ASSERT_TRUE(host.isPluginLoaded());
    ASSERT_TRUE(host.host().acceptsMidi());
    EXPECT_EQ(host.host().getNumInputs(), 0);
    EXPECT_EQ(host.host().getNumOutputs(), 2);
    const std::vector<double> silence(48000, 0.0);
    // Quiet for longer than the chain runs on in silence.
    for (int second = 0; second < 6; ++second)
        rig.play(silence, silence, 256, false);
    // As the MIDI input delivers it, to the whole chain.
    ASSERT_TRUE(rig.engine.processMidiMessage(0x90, 60, 100));
    const auto held = rig.play(silence, silence, 256, false);
    rig.engine.processMidiMessage(0x80, 60, 0);
    // A note at velocity 100 of its first program sounds well above -60 dBFS on both channels.
    EXPECT_GT(rms(held[0], 4800, 48000), 1e-3);
    EXPECT_GT(rms(held[1], 4800, 48000), 1e-3);
    for (const auto& channel : held)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}
}  // namespace
