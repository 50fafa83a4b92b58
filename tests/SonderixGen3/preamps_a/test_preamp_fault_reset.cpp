// The engine's fault reset of a preamp or amp model that an overload from the module before it
// broke: after a sine, a run of alternating +-1e37 (or +-1e38) samples and one reset as the engine
// makes it (the fault noted on the audio thread, then handled: OnUnprepare and OnPrepare under the
// engine lock), a pluck comes out finite, bounded and as loud as from a new module. A reset that
// leaves what the overload put into the stages' memories gives the same broken output again, until
// the engine switches the module off.

#include "amp_velkorIronvane.h"
#include "preamp_test_support.h"

#include <algorithm>
#include <functional>
#include <type_traits>

using namespace preamp_test;

namespace
{
struct ResetCase
{
    const char* name;
    bool springs;       // a combo: its springs turned up (their default mix leaves them off)
    bool lead = false;  // a combo amp on its second channel (switch 4 off), through its gate if it has one
};

// The named preamps, two numbered preamps whose triodes keep huge finite histories from such an
// overload, and every amp model (an amp takes the same overload into its preamp, and its power
// section and feedback loop keep it as well).
const std::vector<ResetCase>& resetCases()
{
    static const std::vector<ResetCase> cases = {
        {"pre_velkorTorrent", false},
        {"pre_velkorGlowcrest", true},
        {"pre_velkorHeron25", true},
        {"pre_velkorKRQ", false},
        {"pre_01", false},
        {"pre_06", false},
        {"amp_01", false},
        {"amp_03", false},
        {"amp_04", false},
        {"amp_05", false},
        {"amp_06", false},
        {"amp_07", false},
        {"amp_08", false},
        {"amp_09", false},
        {"amp_10", false},
        {"amp_cobaltQR25", false},
        {"amp_ostrelPK12", false},
        {"amp_ostrelW15", false},
        {"amp_sarnikVostel", false},
        {"amp_velkorGlowcrest", true},
        {"amp_velkorGlowcrest", true, true},
        {"amp_velkorHeron25", true},
        {"amp_velkorHeron25", true, true},
        {"amp_velkorIronvane", false},
        {"amp_velkorKRQ", false},
        {"amp_velkorLumen15", true},
        {"amp_velkorOpaline40", true},
        {"amp_velkorOpaline40", true, true},
        {"amp_velkorTorrent", false},
        {"amp_velkorTorrentplus", false},
    };
    return cases;
}

constexpr double kOverloads[] = {1e37, 1e38};
constexpr int kIdSprings = 162;
constexpr int kIdChannel = 4;
// 40 dB above full scale: no preamp plays a pluck at half scale that loud.
constexpr double kBound = 100.0;

double rmsOf(const std::vector<double>& y)
{
    double sum = 0;
    for (double v : y)
        sum += v * v;
    return y.empty() ? 0.0 : std::sqrt(sum / double(y.size()));
}

// What an output gone bad can leave in a memory that the stages' holds keep out of reach of any
// input: written into the module before its reset.
template <typename T>
using Unsound = std::function<void(Module<T>&)>;

// The module's output for a pluck: new (`overload` 0), or after a sine, an overload of that peak,
// what `unsound` leaves, and one fault reset. The springs play their factory impulse.
template <typename T>
std::vector<double> pluckAfter(const ResetCase& c, double overload, const Unsound<T>& unsound = nullptr)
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
    if (c.lead)
    {
        EXPECT_TRUE(module->setBool(kIdChannel, false));
    }
    module->prepare();
    const double rate = module->getHostSampleRate();
    if (overload > 0)
    {
        std::vector<double> in = ovxTestSignals::sine(110.0, 0.3, rate, 2048);
        for (int i = 0; i < 1024; ++i)
            in.push_back(i % 2 ? -overload : overload);
        ovxRunModule(*module, in, 256);
        if (unsound)
            unsound(*module);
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

// A pluck after a reset: every sample finite and within the bound, and as loud as a new module's
// within 20 dB (its stages play again, none is left silent).
void expectPlaysAgain(const std::vector<double>& out, double fresh)
{
    const std::size_t broken =
        std::size_t(std::count_if(out.begin(), out.end(), [](double v) { return !(std::fabs(v) <= kBound); }));
    EXPECT_EQ(broken, 0u) << "of " << out.size() << " samples are not finite or beyond " << kBound;
    if (broken == 0)
    {
        EXPECT_GT(rmsOf(out), 0.1 * fresh);
    }
}

TYPED_TEST(PreampFaultReset, OneResetAfterAnOverloadPlaysAgain)
{
    for (const ResetCase& c : resetCases())
    {
        const double fresh = rmsOf(pluckAfter<TypeParam>(c, 0));
        ASSERT_GT(fresh, 1e-4) << c.name << " is silent when new";
        for (double overload : kOverloads)
        {
            SCOPED_TRACE(testing::Message() << c.name << (c.lead ? " (lead)" : "") << " after +-" << overload);
            expectPlaysAgain(pluckAfter<TypeParam>(c, overload), fresh);
        }
    }
}

// A NaN, or a value far beyond any level in play, in a shelf that every channel's path runs
// through: the reset clears it as it would one the overload left.
TYPED_TEST(PreampFaultReset, OneResetClearsAnUnsoundMemory)
{
    using Ironvane = amp_velkorIronvane<TypeParam, std::is_same_v<TypeParam, double> ? 1 : 0>;
    const ResetCase c = {"amp_velkorIronvane", false};
    const double fresh = rmsOf(pluckAfter<TypeParam>(c, 0));
    ASSERT_GT(fresh, 1e-4);
    for (double value : {double(NAN), 1e30})
    {
        SCOPED_TRACE(testing::Message() << c.name << " holding " << value);
        const Unsound<TypeParam> unsound = [value](Module<TypeParam>& m) {
            auto* amp = dynamic_cast<Ironvane*>(&m);
            ASSERT_NE(amp, nullptr);
            amp->mergeShelf1.y1[0] = TypeParam(value);
        };
        expectPlaysAgain(pluckAfter<TypeParam>(c, kOverloads[0], unsound), fresh);
    }
}
