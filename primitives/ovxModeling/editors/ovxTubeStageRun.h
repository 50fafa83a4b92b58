#pragma once
// Test signals through one tube stage that is not in the chain: the tube editor's private stage,
// built and configured from the record being edited. The plate follower runs the stage's own step;
// the push-pull and single-ended kinds run reduced forms of it that exist for these measurements
// only (one half of the pair against its mirror, the single-ended path without rest removal). All
// run on channel 0 at supply level 1.
//
// GUI thread only: the measuring dialogs are modal and run one at a time, and the shared high
// pass of the single-ended path is not guarded.

#include "ovxModuleMeasurement.h"
#include "ovxcTube3.h"

#include <functional>
#include <memory>
#include <vector>

class Sn_miscCoreAccess;
struct ovxcTubeRecord;

// Replaces samples[0 .. count - 1] by the stage's output, or without samples runs count samples of
// silence through it (settling; the single-ended high pass is designed for the stage's rate then).
// Every filter, the bias shift and the rest reference carry over from call to call.
void ovxRunStageBlock(ovxcTube3<float, 0>& stage, float* samples, int count);

// One sample of the single-ended path on channel c at supply level s.
float ovxRunStageStep(ovxcTube3<float, 0>& stage, float x, float s, int c);

// The high pass the single-ended path ends in (30 Hz, Q 0.5 once a silent run designed it).
ovxcGenfilter<float, 0>& ovxStageBlockHighPass();

// The silence a measuring window runs through its stage before the test signal: a second at 44.1 kHz.
constexpr int kStageWarmUpSamples = 44100;

// The rate a measuring window runs its stage at: the module's processing rate, or without a module
// the rate the stage was configured for. Reads the module only; takes no lock.
float ovxStageMeasureRate(Sn_miscCoreAccess* module, const ovxcTube3<float, 0>& stage);

// The stage's answer to a test signal: kStageWarmUpSamples of silence, then the signal.
std::vector<float> ovxStageResponse(ovxcTube3<float, 0>& stage, const std::vector<float>& input);

// A private stage a measuring window runs its signal through, of either family.
class ovxTubeStageRunner
{
public:
    virtual ~ovxTubeStageRunner() = default;
    // The rate the signal is made for.
    virtual float sampleRate() const = 0;
    // As ovxRunStageBlock: samples replaced by the stage's output, or count samples of silence.
    virtual void run(float* samples, int count) = 0;
};
// The stage of the record's own model, as the Bode sweep chooses it (a second-generation plate
// follower runs an ovxcTube35, everything else an ovxcTube3), configured at sampleRate from a copy
// of record; it reads no module.
std::unique_ptr<ovxTubeStageRunner> ovxMakeTubeStageRunner(const ovxcTubeRecord& record, float sampleRate);
// The caller's first-generation stage, at ovxStageMeasureRate(module, stage).
std::unique_ptr<ovxTubeStageRunner> ovxTube3StageRunner(ovxcTube3<float, 0>& stage, Sn_miscCoreAccess* module);
// The runner's answer to a test signal: kStageWarmUpSamples of silence, then the signal.
std::vector<float> ovxStageResponse(ovxTubeStageRunner& stage, const std::vector<float>& input);

// A test signal and what came back, at the rate it was made for.
struct ovxMeasuredSignal
{
    float sampleRate = 0.0f;
    std::vector<float> input;
    std::vector<float> output;
    bool moduleLeft = false;   // the module left its chain: output is no answer of it
};
// The measuring windows' one way to run their signal, made by signalAt for the rate: through the
// stage when one is given (ovxStageResponse at the stage's rate; the module is not read), else
// through the module in a measurement session (ovxMeasureMonoOutput) where it plays (place).
ovxMeasuredSignal ovxMeasureSignal(Sn_miscCoreAccess* module, ovxTubeStageRunner* stage,
                                   const std::function<std::vector<float>(float sampleRate)>& signalAt,
                                   const ovxMeasuredPlace& place = {});
