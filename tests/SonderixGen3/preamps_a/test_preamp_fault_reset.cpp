// The engine's fault reset of a preamp that an overload from the module before it broke: after a
// sine, a run of alternating +-1e37 (or +-1e38) samples and one reset as the engine makes it (the
// fault noted on the audio thread, then handled: OnUnprepare and OnPrepare under the engine lock),
// a pluck comes out finite, bounded and as loud as from a new module. A reset that leaves what the
// overload put into the stages' memories gives the same broken output again, until the engine
// switches the module off.

#include "preamp_test_support.h"

#include <algorithm>

using namespace preamp_test;

namespace
{
struct ResetCase
{
    const char* name;
    bool springs;  // a combo preamp: its springs turned up (their default mix leaves them off)
};

// The named preamps, the amp model that shares the KRQ's amplifier, and two numbered preamps whose
// triodes keep huge finite histories from such an overload.
const std::vector<ResetCase>& resetCases()
{
    static const std::vector<ResetCase> cases = {
        {"pre_velkorTorrent", false}, {"pre_velkorGlowcrest", true}, {"pre_velkorHeron25", true},
        {"pre_velkorKRQ", false},     {"amp_velkorKRQ", false},      {"pre_01", false},
        {"pre_06", false},
    };
    return cases;
}

constexpr double kOverloads[] = {1e37, 1e38};
constexpr int kIdSprings = 162;
// 40 dB above full scale: no preamp plays a pluck at half scale that loud.
constexpr double kBound = 100.0;

double rmsOf(const std::vector<double>& y)
{
    double sum = 0;
    for (double v : y)
        sum += v * v;
    return y.empty() ? 0.0 : std::sqrt(sum / double(y.size()));
}

// The module's output for a pluck: new (`overload` 0), or after a sine, an overload of that peak
// and one fault reset. The springs play their factory impulse.
template <typename T>
std::vector<double> pluckAfter(const ResetCase& c, double overload)
{
    Rig<T> rig(48000.0f);
    rig.installation.linkFactoryContent();
    auto module = rig.create(c.name);
    EXPECT_NE(module, nullptr);
    if (!module)
        return {};
    if (c.springs)
    {
        EXPECT_TRUE(module->setFloat(kIdSprings, 50.0f));
    }
    module->prepare();
    const double rate = module->getHostSampleRate();
    if (overload > 0)
    {
        std::vector<double> in = ovxTestSignals::sine(110.0, 0.3, rate, 2048);
        for (int i = 0; i < 1024; ++i)
            in.push_back(i % 2 ? -overload : overload);
        ovxRunModule(*module, in, 256);
        using Action = typename Module<T>::FaultAction;
        EXPECT_EQ(module->noteFault(), Action::reset);
        EXPECT_EQ(module->handleFault(), Action::reset);
    }
    const std::vector<T> out = ovxRunModule(*module, ovxTestSignals::pluck(110.0, 0.5, rate, 8192), 256);
    return std::vector<double>(out.begin(), out.end());
}

template <typename T>
class PreampFaultReset : public ::testing::Test
{
};
TYPED_TEST_SUITE(PreampFaultReset, ovxSampleTypes);
}  // namespace

TYPED_TEST(PreampFaultReset, OneResetAfterAnOverloadPlaysAgain)
{
    for (const ResetCase& c : resetCases())
    {
        const double fresh = rmsOf(pluckAfter<TypeParam>(c, 0));
        ASSERT_GT(fresh, 1e-4) << c.name << " is silent when new";
        for (double overload : kOverloads)
        {
            SCOPED_TRACE(testing::Message() << c.name << " after +-" << overload);
            const std::vector<double> out = pluckAfter<TypeParam>(c, overload);
            const std::size_t broken = std::size_t(
                std::count_if(out.begin(), out.end(), [](double v) { return !(std::fabs(v) <= kBound); }));
            EXPECT_EQ(broken, 0u) << "of " << out.size() << " samples are not finite or beyond " << kBound;
            if (broken == 0)
            {
                // As loud as a new module within 20 dB: its stages play again, none is left silent.
                EXPECT_GT(rmsOf(out), 0.1 * fresh);
            }
        }
    }
}
