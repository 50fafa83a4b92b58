// What the power-amp tests share: the modules of the catalogue by name, a prepared module, the
// golden outputs of this folder, and the harmonics of a sine through a module.
#pragma once

#include "Snd3PowerAmp.h"
#include "ovxTweakPages.h"
#include "stompbox_test_support.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace poweramp_test
{
using stompbox_test::Module;
using stompbox_test::Rig;

// The power amps in catalogue order, with their stock indices and what the documentation files
// them under (the named ones as amps).
struct Entry
{
    const char* name;
    int stockIndex;
    int documentedCategory;
};
inline const std::vector<Entry>& poweramps()
{
    static const std::vector<Entry> entries = {
        {"power_velkorTorrent", 25, OVX_CATEGORY_AMPS}, {"power_velkorGlowcrest", 26, OVX_CATEGORY_AMPS},
        {"power_velkorHeron25", 27, OVX_CATEGORY_AMPS}, {"power_01", 28, OVX_CATEGORY_POWERAMPS},
        {"power_02", 29, OVX_CATEGORY_POWERAMPS},       {"power_03", 30, OVX_CATEGORY_POWERAMPS},
        {"power_04", 31, OVX_CATEGORY_POWERAMPS},       {"power_05", 32, OVX_CATEGORY_POWERAMPS},
        {"power_06", 33, OVX_CATEGORY_POWERAMPS},
    };
    return entries;
}

// A module of the catalogue, prepared, owned by the caller.
template <typename tMODULE, typename T>
std::unique_ptr<tMODULE> prepared(Rig<T>& rig, const std::string& name)
{
    auto module = rig.template create<tMODULE>(name);
    if (module)
        module->prepare();
    return module;
}

// Golden outputs of this folder.
template <typename T>
::testing::AssertionResult matchesGolden(const std::string& name, const std::string& variant,
                                         const std::function<void(Module<T>&)>& setup, double tolerance = 1e-4)
{
    return stompbox_test::matchesGolden<T>(name, variant, setup, tolerance, "poweramps");
}

// One expected tweak page: its kind, caption and column.
struct Page
{
    int kind;
    const char* caption;
    int column;
};

// The module's tweak pages are the expected ones, in order; every page but a picture edits a record
// of the module and is handed the live part where its editor needs one.
template <typename T>
void expectTweakPages(Module<T>& module, const std::vector<Page>& expected)
{
    tweakModuleDialog dialog;
    ASSERT_TRUE(module.buildTweakPages(&dialog));
    const auto& pages = dialog.pages();
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ovxTweakPage& page = pages[i];
        EXPECT_EQ(page.kind, expected[i].kind);
        EXPECT_EQ(page.caption, expected[i].caption);
        EXPECT_EQ(page.column, expected[i].column);
        switch (page.kind)
        {
        case OVX_TWEAK_TUBE: EXPECT_TRUE(page.tubeRecord && page.tube); break;
        case OVX_TWEAK_POWER_SUPPLY: EXPECT_TRUE(page.supplyRecord && page.supply); break;
        case OVX_TWEAK_TRANSFORMER: EXPECT_NE(page.transformerRecord, nullptr); break;
        case OVX_TWEAK_NFB: EXPECT_NE(page.feedback, nullptr); break;
        case OVX_TWEAK_SIGNAL_IO: EXPECT_TRUE(page.signalRecord && page.signalStage); break;
        case OVX_TWEAK_PICTURE: break;
        default: EXPECT_TRUE(page.filterRecord && (page.floatFilter || page.doubleFilter)); break;
        }
    }
}

// The amplitude of harmonic k of f0 in a signal, by a direct DFT over whole periods.
inline double harmonic(const std::vector<double>& x, double f0, double rate, int k)
{
    const double w = 2.0 * M_PI * f0 * k / rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos(w * static_cast<double>(i));
        im += x[i] * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Harmonics 1..count of a sine of f0 Hz at `amplitude` through a prepared module (the module's own
// rate), measured over the last 0.5 s of 1.5 s: index 0 holds the fundamental.
template <typename T, int q>
std::vector<double> harmonicsOf(ovxcModuleCore<T, q>& module, double f0, double amplitude, int count)
{
    const double rate = module.getHostSampleRate();
    const std::size_t settle = static_cast<std::size_t>(rate);
    const std::size_t span = static_cast<std::size_t>(rate / f0 * std::floor(0.5 * f0));
    const auto out = ovxRunModule(module, ovxTestSignals::sine(f0, amplitude, rate, settle + span));
    const std::vector<double> tail(out.end() - static_cast<std::ptrdiff_t>(span), out.end());
    std::vector<double> h;
    for (int k = 1; k <= count; ++k)
        h.push_back(harmonic(tail, f0, rate, k));
    return h;
}

// The odd harmonics 3 to 9 against the fundamental.
inline double oddDistortion(const std::vector<double>& h)
{
    double odd = 0.0;
    for (std::size_t k = 2; k < h.size(); k += 2)
        odd += h[k] * h[k];
    return std::sqrt(odd) / h[0];
}
}  // namespace poweramp_test
