#pragma once
// What the all-modules test suite (tests/SonderixGen3/test_all_modules.cpp), and the test that
// holds the two engines to one model (tests/tools/review/test_engines_agree.cpp), leave out for
// one module. The suite runs every module of the catalogue through every check; a module that
// cannot meet one writes that down in its own source file, beside its <module>_register function,
// with the reason:
//
//   OVX_SUITE_EXCLUSION("fx_noisegate", ovxSuiteCheck::noiseGivesSound,
//                       "a closed gate is silent: the suite's noise stays below the default threshold");
//   OVX_SUITE_PARAMETER_EXCLUSION("delay", 190, "a delay of 1000 ms needs a longer run than the sweep's");
//   OVX_ENGINES_EXCLUSION("amp_x", "Clean", ovxSuiteCheck::enginesDistortion, "...");
//
// The last leaves one setting (a variant of the module's review description) out of a check of the
// engines test.
//
// The suite checks that every exclusion names a registered module and gives a reason. Nothing here
// changes what the program does; the list only exists to be read by the tests.

#include <vector>

// The checks of the suite, each over both engine builds.
enum class ovxSuiteCheck
{
    lifecycle,        // created, prepared, run and destroyed at 44.1 to 192 kHz in several block sizes
    noiseGivesSound,  // noise in gives output that is not silence
    nanRecovery,      // after a NaN or an infinity reached it, the engine's reset makes it play again
    parameterSweep,   // every parameter swept through its stock range (and beyond) keeps the output bounded
    blockSplit,       // one block gives the same output as the same samples in smaller blocks
    presetRoundTrip,  // a preset saved and loaded gives the same bytes and the same sound
    allocation,       // processing allocates nothing once running
    hostilePresets,   // damaged preset blocks give a finite, bounded sound
    reproducible,     // two renders of the same input and program are bit-identical
    hostileRoundTrip, // a damaged block, taken and prepared, is written back as bytes that read back the same
    overloadRecovery, // after the module before broke with a finite overload (1e30, +-1e37, +-1e38), it plays again
    startsAtRest,     // prepared and its fades run out, a second of silence gives nothing above -80 dBFS
    // The test that holds the two engines to one model (tests/tools/review/test_engines_agree.cpp),
    // over every setting of a preamp, power amp or amp model its review description names:
    enginesLevel,       // the fundamentals of both engines within 1 dB at -30 and -18 dBFS in
    enginesDistortion,  // THD within 6 dB wherever either engine's is above -50 dB
    enginesQuietFloor,  // at -42 dBFS in, the real-time floor within 10 dB of the mix-down's or below -100 dBFS
};

struct ovxSuiteExclusion
{
    const char* module;  // catalogue name
    ovxSuiteCheck check;
    int parameterId;     // parameterSweep only: the one parameter left out; -1 for the whole check
    const char* reason;
    const char* setting = nullptr;  // the engines checks: the one variant left out; null for all
};

// Every exclusion declared so far (they register while the program starts).
const std::vector<ovxSuiteExclusion>& ovxSuiteExclusions();

// True when the module leaves that check out (parameterId -1: the whole check).
bool ovxIsExcludedFromSuite(const char* module, ovxSuiteCheck check, int parameterId = -1);

// Registers one exclusion when the program starts; used through the macros below.
struct ovxSuiteExclusionEntry
{
    explicit ovxSuiteExclusionEntry(const ovxSuiteExclusion& exclusion);
};

#define OVX_SUITE_EXCLUSION_CONCAT2(a, b) a##b
#define OVX_SUITE_EXCLUSION_CONCAT(a, b) OVX_SUITE_EXCLUSION_CONCAT2(a, b)
#define OVX_SUITE_EXCLUSION(module, check, reason)                                                   \
    static const ovxSuiteExclusionEntry OVX_SUITE_EXCLUSION_CONCAT(ovxSuiteExclusion_, __LINE__)(    \
        ovxSuiteExclusion{(module), (check), -1, (reason)})
#define OVX_SUITE_PARAMETER_EXCLUSION(module, parameterId, reason)                                    \
    static const ovxSuiteExclusionEntry OVX_SUITE_EXCLUSION_CONCAT(ovxSuiteExclusion_, __LINE__)(    \
        ovxSuiteExclusion{(module), ovxSuiteCheck::parameterSweep, (parameterId), (reason)})
#define OVX_ENGINES_EXCLUSION(module, setting, check, reason)                                         \
    static const ovxSuiteExclusionEntry OVX_SUITE_EXCLUSION_CONCAT(ovxSuiteExclusion_, __LINE__)(    \
        ovxSuiteExclusion{(module), (check), -1, (reason), (setting)})
