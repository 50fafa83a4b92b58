// A host that hands the engine one channel for a while and then two again (a track put from stereo
// to mono and back, the second input missing in between), while a note sounds through a stereo
// effect, in both engine builds at 44.1 and 96 kHz: the right side comes back with nothing of the
// note played before the host went to one channel, and with no burst.

#include "ovxFactoryPhrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kTau = 6.283185307179586;
constexpr int kBlock = 256;

template <typename tFLOAT, int tQUALITYMODE>
struct HostChannels
{
    using E = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;
    ovxFormatWrapperLive wrapper;
    E engine{&wrapper};
    double rate;
    double phase = 0;
    std::vector<double> left, right;

    HostChannels(const std::string& effect, double hostRate) : rate(hostRate)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        EXPECT_TRUE(engine.setChain({"amp_01", effect}));
        for (auto* m : engine.modules())
            ovxFactoryPhrase::runOutFades(*m);
        engine.finishRamps();
    }
    // A sine of `frequency` at -20 dBFS for `seconds`, on both inputs or (oneChannel) on the first
    // alone; both outputs appended (the right one as 0 where the host took one channel). Between
    // blocks the engine's own work off the audio thread is let finish, as a host's next block
    // comes in its time.
    void play(double frequency, double seconds, bool oneChannel)
    {
        std::vector<float> l(kBlock), r(kBlock);
        const std::size_t blocks = static_cast<std::size_t>(seconds * rate) / kBlock;
        for (std::size_t b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                phase += kTau * frequency / rate;
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * std::sin(phase));
            }
            float* in[2] = {l.data(), oneChannel ? nullptr : r.data()};
            float* out[2] = {l.data(), r.data()};
            engine.processReplacing(in, out, kBlock);
            left.insert(left.end(), l.begin(), l.end());
            for (float v : r)
                right.push_back(oneChannel ? 0.0 : v);
            for (int wait = 0; wait < 1000 && pending(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool pending()
    {
        for (auto* m : engine.modules())
            if (m->pendingFaultAction() != E::Module::FaultAction::none)
                return true;
        return false;
    }
    std::size_t at(double seconds) const { return static_cast<std::size_t>(seconds * rate); }
};

double peak(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double p = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// The amplitude of a sine of `frequency` in x over [from, to), Hann-weighted.
double tone(const std::vector<double>& x, std::size_t from, std::size_t to, double frequency, double rate)
{
    std::complex<double> sum = 0;
    double weights = 0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(kTau * static_cast<double>(i) / static_cast<double>(n - 1));
        sum += x[from + i] * w * std::polar(1.0, -kTau * frequency * static_cast<double>(i) / rate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

template <typename tFLOAT, int tQUALITYMODE>
void comesBackClean(const std::string& effect, double rate)
{
    SCOPED_TRACE(effect + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
    HostChannels<tFLOAT, tQUALITYMODE> h(effect, rate);
    h.play(330.0, 0.6, false);
    h.play(220.0, 0.8, true);
    const std::size_t from = h.left.size();
    h.play(220.0, 0.6, false);
    const std::size_t settled0 = from + h.at(0.4), settled1 = from + h.at(0.6);
    for (const auto* side : {&h.left, &h.right})
    {
        const char* which = side == &h.left ? "left" : "right";
        // No burst: the 50 ms after the host's second channel came back no louder than the sound
        // settled (3 dB).
        EXPECT_LE(db(peak(*side, from, from + h.at(0.05))), db(peak(*side, settled0, settled1)) + 3.0) << which;
        // No old note: the 330 Hz note 40 dB or more below the 220 Hz note the side plays.
        const double old = db(tone(*side, from, from + h.at(0.3), 330.0, rate));
        const double now = db(tone(*side, settled0, settled1, 220.0, rate));
        EXPECT_GT(now, -30.0) << which << " plays";
        EXPECT_LE(old, now - 40.0) << which << ": 220 Hz at " << now << " dBFS";
    }
}

// A stereo reverb and a stereo echo with ambience after a mono amp.
const char* const kEffects[] = {"reverb_2", "fx_02"};
const double kHostRates[] = {44100.0, 96000.0};

TEST(HostChannels, ARealtimeEngineBackToTwoChannelsPlaysNoOldNoteOnTheRight)
{
    for (const char* effect : kEffects)
        for (double rate : kHostRates)
            comesBackClean<float, 0>(effect, rate);
}

TEST(HostChannels, AMixdownEngineBackToTwoChannelsPlaysNoOldNoteOnTheRight)
{
    for (const char* effect : kEffects)
        for (double rate : kHostRates)
            comesBackClean<double, 1>(effect, rate);
}
}  // namespace
