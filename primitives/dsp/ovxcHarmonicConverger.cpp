#include "ovxcHarmonicConverger.h"

#include "ovxcFilterLimits.h"

namespace {

// A drive level beyond any knob (damaged records): held so that drive and its inverse stay finite.
constexpr float kMaxLevel = 1000.0f;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcHarmonicConverger<tFLOAT, tQUALITYMODE>::ovxcHarmonicConverger()
    : lowPass(1, 44100), highPass1(1, 44100), highPass2(1, 44100), highPass3(1, 44100), gain(1), drive(15),
      inverseDrive(tFLOAT(1) / tFLOAT(15))
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcHarmonicConverger<tFLOAT, tQUALITYMODE>::setDefaultRecord(ovxcHarmonicConvergerRecord& record) noexcept
{
    record.frequency = 6500;
    record.q = 0.7f;
    record.gainDb = -5;
    record.level = 1;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcHarmonicConverger<tFLOAT, tQUALITYMODE>::configure(tFLOAT sampleRate, const ovxcHarmonicConvergerRecord& record)
{
    using ovxCrackers::fixFloat;
    lowPass.initLowPass(sampleRate, tFLOAT(fixFloat(record.frequency)), tFLOAT(fixFloat(record.q)));
    const float db = fixFloat(record.gainDb);
    gain = tFLOAT(ovxDbToLinear(db < ovxMaxStoredFilterDb ? db : ovxMaxStoredFilterDb));
    highPass1.initHighPass(sampleRate, 400, tFLOAT(0.5f));
    highPass2.initHighPass(sampleRate, 400, tFLOAT(0.5f));
    highPass3.initHighPass(sampleRate, 100, tFLOAT(0.5f));
    float level = fixFloat(record.level);
    level = level > 0.1f ? (level < kMaxLevel ? level : kMaxLevel) : 0.1f;
    drive = tFLOAT(15) * tFLOAT(level);
    inverseDrive = tFLOAT(1) / drive;

    // Matching integer 3, everything else zero: the transformer takes the old-style scale.
    ovxcTransformerRecord matching{};
    matching.matchingInteger = 3;
    transformer.configure(sampleRate, matching, false, 0.0f);
}

template class ovxcHarmonicConverger<float, 0>;
template class ovxcHarmonicConverger<double, 1>;
