// Impulse-response files as the cabinet and reverb modules load them. The convolution reverb's
// record names the file in its impulse folder, and the partitioned convolver reads, trims,
// resamples, normalises and partitions it, in the real-time build at 48 kHz and in the mix-down
// build at 192 kHz on the half-rate path. The cabinet's direct-form convolver conditions the same
// file in both builds (48 kHz and 192 kHz), at its normal and its high-resolution trim.
//
// Promises checked: a file that is refused leaves the impulse that played before (a probe signal
// through the convolver comes out the same); whatever is loaded plays finite samples.

#include "ovxFuzzSupport.h"

#include "IRSettings.h"
#include "Sn_fftconv.h"
#include "ovxcConvolver.h"
#include "ovxCrackers.h"

#include <cmath>
#include <memory>

namespace
{
constexpr std::int32_t kProbeFrames = 1024;
// The same mix on every load: a load applies the record's mix even when it refuses the file.
constexpr float kMix = 5.0f;

template <typename tFLOAT, int tQUALITYMODE>
struct Cabinet
{
    std::unique_ptr<Sn_fftconv<tFLOAT, tQUALITYMODE>> convolver;
    float rate;
    bool halfRate;

    Cabinet(std::int32_t order, float engineRate, bool half)
        : convolver(createFFTConvolver<tFLOAT, tQUALITYMODE>(order)), rate(engineRate), halfRate(half)
    {
        convolver->reserveBlock(kProbeFrames);
        convolver->setMix(kMix);
    }

    // A click and a tone through the convolver from silent history: its output depends on the
    // impulse and the settings alone.
    std::vector<tFLOAT> probe()
    {
        convolver->clearHistory();
        std::vector<tFLOAT> left(kProbeFrames), right(kProbeFrames);
        for (std::int32_t i = 0; i < kProbeFrames; ++i)
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] =
                (i == 3 ? tFLOAT(1) : tFLOAT(0)) + tFLOAT(0.25) * static_cast<tFLOAT>(std::sin(0.01 * i));
        tFLOAT* channels[2] = {left.data(), right.data()};
        convolver->processBuffers(channels, kProbeFrames, 2);
        for (std::int32_t i = 0; i < kProbeFrames; ++i)
            OVX_FUZZ_CHECK(std::isfinite(static_cast<double>(left[static_cast<std::size_t>(i)])) &&
                           std::isfinite(static_cast<double>(right[static_cast<std::size_t>(i)])));
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    void load(const wxString& folder)
    {
        IRSettings record{};
        IRSettings::setDefaults(record);
        record.writeName("fuzz.ewav");
        record.pathMode = ovxcRecordSwitch::kOn;
        record.halfRate = halfRate ? ovxcRecordSwitch::kOn : 0;
        record.mix = kMix;
        const std::vector<tFLOAT> before = probe();
        if (!convolver->loadImpulse(rate, &record, folder + "/"))
            OVX_FUZZ_CHECK(probe() == before);
        else
            probe();
    }
};
// The cabinet's direct-form convolver, built from the file as the cabinet module builds it.
template <typename tFLOAT, int tQUALITYMODE>
void loadCabinet(const wxString& path, float rate)
{
    using Convolver = ovxcConvolver<tFLOAT, tQUALITYMODE>;
    for (float trimDb : {Convolver::kTrimDb, Convolver::kHiResTrimDb})
    {
        Convolver convolver(path, rate, trimDb);
        if (!convolver.isLoaded())
            continue;
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<tFLOAT> x(kProbeFrames);
            for (std::int32_t i = 0; i < kProbeFrames; ++i)
                x[static_cast<std::size_t>(i)] =
                    (i == 3 ? tFLOAT(1) : tFLOAT(0)) + tFLOAT(0.25) * static_cast<tFLOAT>(std::sin(0.01 * i));
            convolver.processBlock(x.data(), kProbeFrames, channel);
            for (tFLOAT v : x)
                OVX_FUZZ_CHECK(std::isfinite(static_cast<double>(v)));
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    static Cabinet<float, 0> realtime(9, 48000.0f, false);
    static Cabinet<double, 1> mixdown(10, 192000.0f, true);
    fuzz.write("fuzz.ewav", data, size);
    realtime.load(fuzz.folder());
    mixdown.load(fuzz.folder());
    loadCabinet<float, 0>(fuzz.folder() + "/fuzz.ewav", 48000.0f);
    loadCabinet<double, 1>(fuzz.folder() + "/fuzz.ewav", 192000.0f);
    return 0;
}
