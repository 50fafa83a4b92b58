// The mono/stereo button of a module's panel while a note sounds, in both engine builds: a module
// put from one channel to two plays its second channel like its first, with nothing of its own
// burst and nothing of a note from before.

#include "ovxPanelTestSupport.h"

#include "ovxModuleGui.h"
#include "ovxPushButton.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kTau = 6.283185307179586;
constexpr int kBlock = 441;

// The module of the test's parameter on its panel, switched on.
class MonoStereoButtonTest : public ovxOneModulePanelTest
{
protected:
    double hostRate() const { return qualityBuild() ? engine()->getSampleRate() / 4.0 : engine()->getSampleRate(); }
    // A sine of `frequency` at -20 dBFS on both sides for `seconds`, its phase running on from the
    // last call; what came out on each side is appended to m_left and m_right.
    void play(double frequency, double seconds)
    {
        const double rate = hostRate();
        const std::size_t blocks = static_cast<std::size_t>(seconds * rate) / kBlock;
        std::vector<float> l(kBlock), r(kBlock);
        for (std::size_t b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                m_phase += kTau * frequency / rate;
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * std::sin(m_phase));
            }
            float* io[2] = {l.data(), r.data()};
            engine()->processReplacing(io, io, kBlock);
            m_left.insert(m_left.end(), l.begin(), l.end());
            m_right.insert(m_right.end(), r.begin(), r.end());
        }
    }
    std::size_t at(double seconds) const { return static_cast<std::size_t>(seconds * hostRate()); }
    static double peak(const std::vector<double>& x, std::size_t from, std::size_t to)
    {
        double p = 0;
        for (std::size_t i = from; i < to && i < x.size(); ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    }
    // The amplitude of a sine of `frequency` in x over [from, to), Hann-weighted.
    double tone(const std::vector<double>& x, std::size_t from, std::size_t to, double frequency) const
    {
        std::complex<double> sum = 0;
        double weights = 0;
        const std::size_t n = to - from;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(kTau * static_cast<double>(i) / static_cast<double>(n - 1));
            sum += x[from + i] * w * std::polar(1.0, -kTau * frequency * static_cast<double>(i) / hostRate());
            weights += w;
        }
        return 2.0 * std::abs(sum) / weights;
    }
    static double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

    double m_phase = 0;
    std::vector<double> m_left, m_right;
};

// The module plays a 330 Hz note; a module that starts in stereo is put in mono and the note moves
// to 220 Hz; then the button puts it in stereo while the 220 Hz note sounds.
TEST_P(MonoStereoButtonTest, TheSecondChannelStartsLikeTheFirstWithoutABurstOrAnOldNote)
{
    ovxPushButton* button = m_panel->monoStereoButton();
    ASSERT_NE(button, nullptr);
    // An amp brings its cabinet, a mono module that would fold what the amp plays: it goes.
    if (engine()->getModuleCount() == 2)
    {
        engine()->deleteModule(panelOf(1)->moduleCore());
        ASSERT_TRUE(runUntil([&] { return engine()->getModuleCount() == 1; }));
        flush();
    }
    ASSERT_EQ(engine()->getModuleCount(), 1);
    // The engine's start and the module's fade-in behind it.
    play(330.0, 1.0);
    if (m_core->getChannelMode() == 2)
    {
        click(button);
        ASSERT_EQ(m_core->getChannelMode(), 1);
        play(220.0, 1.0);
    }
    const std::size_t from = m_left.size();
    click(button);
    ASSERT_EQ(m_core->getChannelMode(), 2);
    play(220.0, 0.6);
    const std::size_t settled0 = from + at(0.4), settled1 = from + at(0.6);
    // No burst: the 50 ms after the switch no louder than the sound settled in stereo (3 dB).
    for (const auto* side : {&m_left, &m_right})
    {
        const char* which = side == &m_left ? "left" : "right";
        EXPECT_LE(db(peak(*side, from, from + at(0.05))), db(peak(*side, settled0, settled1)) + 3.0) << which;
        EXPECT_GT(peak(*side, settled0, settled1), 0.003) << which << " plays";
    }
    // No old note: on each side the 330 Hz note lies 40 dB or more below what the side plays.
    for (const auto* side : {&m_left, &m_right})
    {
        const double old = db(tone(*side, from, from + at(0.3), 330.0));
        const double now = db(tone(*side, settled0, settled1, 220.0));
        EXPECT_LE(old, now - 40.0) << (side == &m_left ? "left" : "right") << ": 220 Hz at " << now << " dBFS";
    }
}

// A stereo reverb (its right tail held while it played in mono), a stereo echo and ambience, and a
// mono amp (its second channel never run before).
INSTANTIATE_TEST_SUITE_P(Modules, MonoStereoButtonTest,
                         ::testing::Combine(::testing::Values("reverb_2", "fx_02", "amp_04"), ::testing::Bool()),
                         ovxOneModulePanelTest::caseName);
}  // namespace
