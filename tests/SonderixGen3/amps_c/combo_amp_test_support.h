// What the tests of the two combo amps (amp_velkorHeron25 here, amp_velkorGlowcrest in amps_d)
// measure the same way: the module's identity, its spring convolver, the factory files it names,
// the harmonics of a sine through it and a pluck through a prepared one.
#pragma once

#include "../preamps_a/preamp_test_support.h"
#include "amp_test_support.h"
#include "Snd3NamedPreamp.h"
#include "ovxcFFTConvolver.h"

#include <wx/filename.h>

#include <string>

namespace amp_test
{
using preamp_test::boolOf;
using preamp_test::floatOf;

// The combo's catalogue identity: name, category 4, one channel, the block's size, the cabinet.
template <typename tAMP>
void expectComboIdentity(tAMP& amp, const char* name, int blockSize, const char* cabinet)
{
    EXPECT_STREQ(amp.moduleName(), name);
    EXPECT_EQ(amp.moduleCategory(), 4);
    EXPECT_EQ(amp.maxChannels(), 1);
    EXPECT_EQ(amp.presetDataSize(), blockSize);
    EXPECT_EQ(amp.getDefaultCabinetFile(), cabinet);
    EXPECT_EQ(ovxPresetBlockOf(amp).size(), static_cast<std::size_t>(blockSize));
}

// The spring convolver (order 9) a combo holds; null before its first prepare.
template <typename T>
const ovxcFFTConvolver<T, ovxQualityMode<T>, 9, 512>* springConvolverOf(
    const snd3SpringReverb<T, ovxQualityMode<T>>& springs)
{
    return dynamic_cast<const ovxcFFTConvolver<T, ovxQualityMode<T>, 9, 512>*>(springs.convolver());
}

// The reverb knob's worked values: stored mix, wet level of the convolver and whether it plays.
// 0.2 stores the float 0.02, which lies below the double 0.02: off.
template <typename T, typename tAMP>
void expectReverbAmounts(tAMP& amp, const IRSettings& stored)
{
    const std::tuple<float, float, float, bool> amounts[] = {{0, 0, 0.09f, false},
                                                             {0.2f, 0.02f, 0.0907f * 0.9922f, false},
                                                             {0.3f, 0.03f, 0.0907f, true},
                                                             {50, 5, 0.3f, true},
                                                             {100, 10, 1, true}};
    for (const auto& [knob, mix, wet, plays] : amounts)
    {
        amp.setFloat(162, knob);
        EXPECT_FLOAT_EQ(stored.mix, mix) << knob;
        EXPECT_NEAR(springConvolverOf<T>(amp.springReverb)->m_fWet, wet, 1e-3) << knob;
        EXPECT_EQ(springConvolverOf<T>(amp.springReverb)->m_bEnabled, plays) << knob;
        EXPECT_FLOAT_EQ(floatOf(amp, 162), 10.0f * mix) << knob;
    }
}

// The cabinet and the springs a combo names are among the build's factory files.
inline void expectFactoryFiles(const std::string& cabinet, const std::string& springs)
{
    const std::string data = std::string(OVX_TEST_BINARY_DIR) + "/bin/data/";
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(data + "impulses/" + cabinet))) << cabinet;
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(data + "reverbs/" + springs))) << springs;
}

// THD of a 110 Hz sine of `amplitude` through the module set up by `setup` (48 kHz, no springs'
// file in the rig's data folder).
template <typename T>
double thdThrough(const std::string& name, const std::function<void(Module<T>&)>& setup, double amplitude = 0.1)
{
    return harmonicRatio(playSine<T>(name, setup, 110.0, amplitude, 0.5), 110.0, 48000.0);
}

// A pluck of 110 Hz through a prepared module, one channel in blocks of 256.
template <typename T, typename tAMP>
std::vector<T> pluckThrough(tAMP& amp, double peak = 0.3, std::size_t samples = 12000)
{
    const std::vector<std::vector<double>> in(1, ovxTestSignals::pluck(110.0, peak, 48000.0, samples));
    return ovxRunModuleChannels<T, ovxQualityMode<T>>(amp, in, 256)[0];
}

// A prepared module whose block's springs' file name is `name` (all 256 bytes rewritten).
template <typename tAMP, typename T>
std::unique_ptr<tAMP> preparedWithSprings(Rig<T>& rig, const std::string& module, std::size_t nameOffset,
                                          const std::string& name)
{
    return preparedAmp<tAMP>(rig, module, [&](ovxBytes& block) {
        std::fill(block.begin() + nameOffset, block.begin() + nameOffset + 256, 0);
        std::copy(name.begin(), name.end(), block.begin() + nameOffset);
    });
}
}  // namespace amp_test
