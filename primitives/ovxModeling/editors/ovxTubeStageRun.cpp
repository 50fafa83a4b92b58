/*
 * Runs a test signal through a tube stage, or through the playing module, and returns input,
 * output and rate together. ovxMeasureSignal picks the path: a given runner goes to
 * ovxStageResponse, otherwise a measurement session is opened. The runners hide the stage family;
 * those for an ovxcTube3 end in ovxRunStageBlock, which chooses the step by circuit kind. Filter
 * memory lives in the stage and, for the single-ended path, in one high pass shared by all stages,
 * so the silent run has to come before the signal.
 */
#include "ovxTubeStageRun.h"

#include "Sn_miscCoreAccess.h"
#include "ovxModuleMeasurement.h"
#include "ovxTubePlots.h"
#include "ovxcTube35.h"

namespace
{
// The push-pull kind: one half on x and its mirror on -x through the pre-emphasis pair, the
// difference of their plate currents through the first table, less the idle difference taken at
// the first sample, then the coupling, de-emphasis and air filters.
float pushPullStep(ovxcTube3<float, 0>& stage, float x)
{
    constexpr int c = 0;
    const float L = stage.m_tables.m_low;
    const float P = stage.m_tables.m_invStep;
    const float a = stage.m_preEmphasis[0].processBiquad(x, c);
    const float b = stage.m_preEmphasis[1].processBiquad(-x, c);
    // A voltage becomes a table position by taking off the low end and scaling by steps per volt:
    // with low -5 and 100 steps per volt, -2 V is position 300. Both halves read table 0 at the
    // same bias, so only the mirrored input tells them apart.
    const float v = stage.m_tables.lookupPosition((stage.m_bias[0][c] + a - L) * P, 0) -
                    stage.m_tables.lookupPosition((stage.m_bias[0][c] + b - L) * P, 0);
    // The first sample seen while the flag is clear fixes the rest level. After a silent start
    // that is the true idle difference; a signal run first would store its own first value and
    // shift everything after it.
    if (!stage.m_restOutputSet)
    {
        stage.m_restOutput = v;
        stage.m_restOutputSet = true;
    }
    const float w = stage.m_couplingFilter.processFirstOrder(v - stage.m_restOutput, c);
    return -stage.m_airFilter.processBiquad(stage.m_deEmphasis[0].processBiquad(w, c), c);
}
}  // namespace

ovxcGenfilter<float, 0>& ovxStageBlockHighPass()
{
    // Built on first use and shared by every stage, so a single-ended run relies on the silent run
    // before it having designed the filter for its own rate.
    static ovxcGenfilter<float, 0> highPass(1, 44100.0f);
    return highPass;
}

float ovxRunStageStep(ovxcTube3<float, 0>& stage, float x, float s, int c)
{
    const float L = stage.m_tables.m_low;
    const float P = stage.m_tables.m_invStep;
    const float g = stage.m_millerFilter[1].processFirstOrder(
        stage.m_bypassShelf.processFirstOrder(stage.m_preEmphasis[0].processBiquad(x, c), c), c);
    // Both lookups use the bias shift left by the previous sample. The new shift is filtered from
    // this sample's blended current and takes effect on the next one, so the feedback loop has a
    // delay of one sample; updating it before the lookups would change the loop.
    const float t1 = stage.m_tables.lookupPosition((stage.m_bias[0][c] + (g - L) - stage.m_biasShift[c]) * P, 0);
    const float t2 = stage.m_tables.lookupPosition((stage.m_bias[1][c] + (g - L) - stage.m_biasShift[c]) * P, 1);
    // The supply level blends the two tables: at 1 only the first counts, at 0.25 it gives a
    // quarter and the second three quarters.
    const float m = t1 * s + t2 * (1.0f - s);
    stage.m_biasShift[c] =
        stage.m_bypassHighPass[0].processFirstOrder(stage.m_bypassLowPass[0].processFirstOrder(m, c), c);
    const float z = stage.m_couplingFilter.processFirstOrder(m, c);
    return -stage.m_airFilter.processBiquad(stage.m_deEmphasis[0].processBiquad(z, c), c);
}

void ovxRunStageBlock(ovxcTube3<float, 0>& stage, float* samples, int count)
{
    ovxcGenfilter<float, 0>& highPass = ovxStageBlockHighPass();
    if (!samples)
        highPass.initHighPass(static_cast<float>(stage.m_sampleRate), 30.0f, 0.5f);
    for (int i = 0; i < count; ++i)
    {
        const float x = samples ? samples[i] : 0.0f;
        // A circuit kind without a case below passes its input through unchanged.
        float y = x;
        switch (stage.m_circuitKind)
        {
        case OVX_TUBE_PLATE_FOLLOWER:
            y = stage.process(x, 1.0f, 0);
            break;
        case OVX_TUBE_PUSH_PULL:
            y = pushPullStep(stage, x);
            break;
        case OVX_TUBE_SINGLE_ENDED:
            y = highPass.processBiquad(ovxRunStageStep(stage, x, 1.0f, 0), 0);
            break;
        default:
            break;
        }
        if (samples)
            samples[i] = y;
    }
}

float ovxStageMeasureRate(Sn_miscCoreAccess* module, const ovxcTube3<float, 0>& stage)
{
    return module ? module->getHostSampleRate() : static_cast<float>(stage.m_sampleRate);
}

std::vector<float> ovxStageResponse(ovxcTube3<float, 0>& stage, const std::vector<float>& input)
{
    // The temporary runner lives until the call has returned, and it only refers to the caller's
    // stage, whose filter state therefore moves on.
    return ovxStageResponse(*ovxTube3StageRunner(stage, nullptr), input);
}

namespace
{
// Holds a reference and owns nothing: the stage must outlive the runner.
class Tube3Runner : public ovxTubeStageRunner
{
public:
    Tube3Runner(ovxcTube3<float, 0>& stage, float rate) : m_stage(stage), m_rate(rate) {}
    float sampleRate() const override { return m_rate; }
    void run(float* samples, int count) override { ovxRunStageBlock(m_stage, samples, count); }

private:
    ovxcTube3<float, 0>& m_stage;
    float m_rate;
};

class OwnTube3Runner : public Tube3Runner
{
public:
    // The base is initialised first, while the parameter still holds the stage. Moving the pointer
    // afterwards does not move the stage itself, so the base's reference stays valid.
    OwnTube3Runner(std::unique_ptr<ovxcTube3<float, 0>> stage, float rate)
        : Tube3Runner(*stage, rate), m_stage(std::move(stage))
    {
    }

private:
    std::unique_ptr<ovxcTube3<float, 0>> m_stage;
};

// The plate follower of the second generation, on its own step.
class Tube35Runner : public ovxTubeStageRunner
{
public:
    explicit Tube35Runner(float rate) : m_rate(rate) {}
    float sampleRate() const override { return m_rate; }
    void run(float* samples, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            const float y = m_stage.process(samples ? samples[i] : 0.0f, 1.0f, 0);
            if (samples)
                samples[i] = y;
        }
    }
    ovxcTube35<float, 0> m_stage;

private:
    float m_rate;
};
}  // namespace

std::unique_ptr<ovxTubeStageRunner> ovxMakeTubeStageRunner(const ovxcTubeRecord& record, float sampleRate)
{
    ovxcTubeRecord copy = record;
    if (ovxTubeBodeSetupFor(record).tube35)
    {
        auto runner = std::make_unique<Tube35Runner>(sampleRate);
        runner->m_stage.configure(sampleRate, &copy);
        return runner;
    }
    auto stage = std::make_unique<ovxcTube3<float, 0>>();
    stage->configure(sampleRate, &copy);
    return std::make_unique<OwnTube3Runner>(std::move(stage), sampleRate);
}

std::unique_ptr<ovxTubeStageRunner> ovxTube3StageRunner(ovxcTube3<float, 0>& stage, Sn_miscCoreAccess* module)
{
    return std::make_unique<Tube3Runner>(stage, ovxStageMeasureRate(module, stage));
}

std::vector<float> ovxStageResponse(ovxTubeStageRunner& stage, const std::vector<float>& input)
{
    // run works in place, so it gets a copy and the input stays available to plot against the
    // output.
    std::vector<float> output(input);
    stage.run(nullptr, kStageWarmUpSamples);
    stage.run(output.data(), static_cast<int>(output.size()));
    return output;
}

ovxMeasuredSignal ovxMeasureSignal(Sn_miscCoreAccess* module, ovxTubeStageRunner* stage,
                                   const std::function<std::vector<float>(float sampleRate)>& signalAt,
                                   const ovxMeasuredPlace& place)
{
    ovxMeasuredSignal measured;
    if (stage)
    {
        measured.sampleRate = stage->sampleRate();
        measured.input = signalAt(measured.sampleRate);
        measured.output = ovxStageResponse(*stage, measured.input);
        return measured;
    }
    ovxMeasurementSession session(module, place);
    // The rate is known only inside the callback, so the signal is made there. Input and output
    // are assigned together on each call and so belong to the same rate.
    measured.sampleRate = session.atOneRate([&](float rate) {
        measured.input = signalAt(rate);
        measured.output = ovxMeasureMonoOutput(session, measured.input);
    });
    measured.moduleLeft = session.moduleLeft();
    return measured;
}
