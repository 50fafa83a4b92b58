// The factory content the build computes: every file the modules and amplifier models name is
// there, loads through the program's own readers, and sounds as it should: a cabinet rolls off
// below about 80 Hz and above about 5 kHz, a closed back has the deeper low end, the cabinet
// loader keeps each cabinet as designed, a reverb decays in the time its model gives, a spring
// tank stays below its top frequency and chirps. The generator writes the same bytes on every run.
// How the modules play the content is tested in test_content_as_played.cpp.

#include "IRSettings.h"
#include "ovxContentModels.h"
#include "ovxContentSpectrum.h"
#include "ovxImpulseFile.h"
#include "ovxMessage.h"
#include "ovxcConvolver.h"
#include "ovxcFFTConvolver.h"
#include "ovxcGenfilter.h"
#include "ovxmmFileHandling.h"
#include "speaker_model.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { wxInitialize(); }
    void TearDown() override { wxUninitialize(); }
};
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

const std::string kData = std::string(OVX_TEST_BINARY_DIR) + "/bin/data";

ovxImpulseData load(const std::string& path)
{
    ovxImpulseData data;
    EXPECT_EQ(ovxImpulseFile::read(wxString::FromUTF8(path), ovxImpulseLimits{}, data), ovxImpulseStatus::ok) << path;
    return data;
}

std::vector<char> bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names the modules and the amplifier models ask for.
TEST(FactoryContent, EveryNamedFileIsThere)
{
    for (const char* name :
         {"Default 4x12.ewav", "Vintage 4x12.ewav", "Misc/Wren 2x12 AlNiCo.ewav", "Marrick Collection/1972/u87.ewav",
          "Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav",
          "Marrick Collection/Pellmore 1x12/md421 7in/Cone (a).ewav", "Velkor Collection/Torrent 4x12/md441 (a).ewav",
          "Velkor Collection/Torrent 4x12/sm7 (b).ewav", "Velkor Collection/Iron Vane 4x12/md441 (a).ewav",
          "Velkor Collection/Glowcrest 4x12/sm57 (b).ewav", "Velkor Collection/Heron 2x12/md421.ewav",
          "Velkor Collection/Lumen 15 1x12 combo/R121 2ft/Cone (b).ewav",
          "Velkor Collection/Larkmoor 4x12/U87 7in/Cone (d).ewav", "Velkor Collection/KRQ 4x12/bo bm3 (b).ewav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(kData + "/impulses/" + name)) << name;
    for (const char* name : {"Default.ewav", "Amps/Glowcrest.ewav", "Amps/Heron 25 spring.ewav",
                             "Amps/Lumen 15 spring.ewav", "Amps/Opaline 40 spring.ewav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(kData + "/reverbs/" + name)) << name;
    for (int n = 0; n <= 8; ++n)
        EXPECT_EQ(std::filesystem::file_size(kData + "/speakers/model_" + std::to_string(n) + ".eq8"), 384u) << n;
}

TEST(FactoryContent, ImpulsesAreEncodedFloatWavesAtFortyEightKilohertz)
{
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        SCOPED_TRACE(cab.file);
        const ovxImpulseData data = load(kData + "/impulses/" + cab.file);
        EXPECT_EQ(data.sampleRate, 48000);
        EXPECT_EQ(data.channels, 1);
        ovxmmFileHandling file(wxString::FromUTF8(kData + "/impulses/" + cab.file), OVX_MMFILE_RIFF, false);
        EXPECT_EQ(file.getEncodingNumber(), 1);
        EXPECT_EQ(file.getFormatTag(), 3);   // IEEE float
        // The cabinet module's own loader takes it at every rate it runs at.
        for (float rate : {44100.0f, 48000.0f, 192000.0f, 768000.0f})
        {
            ovxcConvolver<float, 0> conv(wxString::FromUTF8(kData + "/impulses/" + cab.file), rate, -32.0f);
            EXPECT_TRUE(conv.isLoaded()) << rate;
        }
    }
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        SCOPED_TRACE(reverb.file);
        const ovxImpulseData data = load(kData + "/reverbs/" + reverb.file);
        EXPECT_EQ(data.sampleRate, 48000);
        EXPECT_EQ(data.channels, reverb.channels);
        ovxcFFTConvolver<float, 0, 9, 512> conv;
        IRSettings record{};
        IRSettings::setDefaults(record);
        ASSERT_TRUE(record.writeName(reverb.file));
        ovxRecordingResponder boxes;
        EXPECT_TRUE(conv.loadImpulse(48000.0f, &record, wxString::FromUTF8(kData + "/reverbs/")));
        EXPECT_EQ(boxes.count(), 0u);
    }
}

TEST(FactoryContent, SpeakerModelsLoadAndNoneHasNoBands)
{
    for (const ovxContent::SpeakerType& type : ovxContent::speakerTypes())
    {
        SCOPED_TRACE(type.number);
        speaker_model<float, 0> model;
        ovxRecordingResponder boxes;
        EXPECT_TRUE(model.loadModelFileFrom(wxString::FromUTF8(kData), 48000.0f, type.number));
        EXPECT_EQ(boxes.count(), 0u);
        int on = 0;
        for (bool b : model.m_bandOn)
            on += b;
        EXPECT_EQ(on, type.flat ? 0 : 8);
    }
}

struct CabinetLevels
{
    double sub;      // 30..45 Hz
    double low;      // 60..120 Hz
    double body;     // 100..250 Hz
    double mid;      // 300 Hz..2 kHz
    double presence; // 1..4 kHz
    double top;      // 8..12 kHz
};

CabinetLevels levels(const std::string& file)
{
    const ovxImpulseData d = load(file);
    const std::size_t n = static_cast<std::size_t>(d.frames);
    const float* x = d.samples.get();
    auto band = [&](double f1, double f2) { return ovxContentSpectrum::bandDb(x, n, 1, f1, f2, 48000.0); };
    return {band(30, 45), band(60, 120), band(100, 250), band(300, 2000), band(1000, 4000), band(8000, 12000)};
}

TEST(FactoryContent, CabinetsRollOffBelowEightyHertzAndAboveFiveKilohertz)
{
    double closedLow = 0, openLow = 0;
    int closed = 0, open = 0;
    double leastClosed = 1e9, mostOpen = -1e9;
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        SCOPED_TRACE(cab.file);
        const CabinetLevels l = levels(kData + "/impulses/" + cab.file);
        std::printf("%-62s sub %6.1f low %6.1f body %6.1f presence %6.1f top %6.1f (dB to 300 Hz..2 kHz)\n", cab.file,
                    l.sub - l.mid, l.low - l.mid, l.body - l.mid, l.presence - l.mid, l.top - l.mid);
        EXPECT_LT(l.sub, l.body - 12.0);
        EXPECT_LT(l.top, l.presence - 15.0);
        EXPECT_LT(l.top, l.mid - 15.0);
        const double lowEnd = l.low - l.mid;
        if (cab.back == ovxContent::Back::closed)
        {
            closedLow += lowEnd;
            ++closed;
            leastClosed = std::min(leastClosed, lowEnd);
        }
        else
        {
            openLow += lowEnd;
            ++open;
            mostOpen = std::max(mostOpen, lowEnd);
        }
    }
    ASSERT_GT(closed, 0);
    ASSERT_GT(open, 0);
    // Closed backs have the deeper low end: on average, and each one against every open back.
    EXPECT_GT(closedLow / closed, openLow / open + 4.0);
    EXPECT_GT(leastClosed, mostOpen);
}

// What a listener measures of a cabinet: its 1/6-octave response relative to its mean over
// 300 Hz..1 kHz, from 40 Hz to 16 kHz in 1/24-octave steps.
using CabinetCurve = ovxContentSpectrum::Curve;

CabinetCurve curveOf(const std::string& file)
{
    const ovxImpulseData d = load(file);
    const std::size_t n = static_cast<std::size_t>(d.frames);
    const float* x = d.samples.get();
    const double reference = ovxContentSpectrum::bandDb(x, n, 1, 300, 1000, 48000.0, 48);
    CabinetCurve c;
    const double sixth = std::pow(2.0, 1.0 / 12.0);
    for (double f = 40; f <= 16000; f *= std::pow(2.0, 1.0 / 24.0))
    {
        c.f.push_back(f);
        c.db.push_back(ovxContentSpectrum::bandDb(x, n, 1, f / sixth, f * sixth, 48000.0, 8) - reference);
    }
    return c;
}

// A closed cabinet resonates around 70 to 130 Hz, an open back a little higher; neither booms in
// the low mids; a close microphone on the cone hears the speaker's presence rise; the top falls
// steeply above 6 kHz; and no two cabinets of the collection sound alike.
TEST(FactoryContent, CabinetsSoundLikeTheirDescriptions)
{
    std::vector<CabinetCurve> curves;
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        SCOPED_TRACE(cab.file);
        const CabinetCurve c = curveOf(kData + "/impulses/" + cab.file);
        double peakHz = 0, peakDb = -1e9;
        for (std::size_t k = 0; k < c.f.size(); ++k)
            if (c.f[k] >= 50 && c.f[k] <= 500 && c.db[k] > peakDb)
            {
                peakDb = c.db[k];
                peakHz = c.f[k];
            }
        const double presence = [&] {
            double sum = 0;
            int count = 0;
            for (std::size_t k = 0; k < c.f.size(); ++k)
                if (c.f[k] >= 1500 && c.f[k] <= 4000)
                {
                    sum += std::pow(10.0, c.db[k] / 10);
                    ++count;
                }
            return 10 * std::log10(sum / count);
        }();
        // The boom is judged against the median of the mids, which a comb notch of a distant
        // microphone cannot pull down.
        std::vector<double> mids;
        for (std::size_t k = 0; k < c.f.size(); ++k)
            if (c.f[k] >= 300 && c.f[k] <= 2000)
                mids.push_back(c.db[k]);
        std::nth_element(mids.begin(), mids.begin() + static_cast<std::ptrdiff_t>(mids.size() / 2), mids.end());
        const double boom = peakDb - mids[mids.size() / 2];
        const double fall = c.at(6000) - c.at(12000);
        std::printf("%-62s low peak %5.0f Hz %+5.1f dB (%+5.1f dB to the mids' median), presence %+5.1f dB, "
                    "6..12 kHz fall %5.1f dB\n", cab.file, peakHz, peakDb, boom, presence, fall);
        if (cab.back == ovxContent::Back::closed)
        {
            EXPECT_GE(peakHz, 70.0);
            EXPECT_LE(peakHz, 130.0);
        }
        else
        {
            EXPECT_GE(peakHz, 80.0);
            EXPECT_LE(peakHz, 200.0);
        }
        EXPECT_LE(boom, 8.0) << "the low end booms";
        if (cab.distance <= 0.1f && cab.micAngle == 0.0f && cab.coneOffset <= 0.03f &&
            cab.microphone.kind != ovxContent::MicKind::ribbon)
        {
            EXPECT_GE(presence, 2.0) << "no presence rise";
        }
        EXPECT_GE(fall, 20.0) << "the top does not fall";
        curves.push_back(c);
    }
    const auto& cabinets = ovxContent::cabinetImpulses();
    for (std::size_t a = 0; a < curves.size(); ++a)
        for (std::size_t b = a + 1; b < curves.size(); ++b)
        {
            double sum = 0;
            int count = 0;
            for (std::size_t k = 0; k < curves[a].f.size(); ++k)
                if (curves[a].f[k] >= 100 && curves[a].f[k] <= 8000)
                {
                    const double d = curves[a].db[k] - curves[b].db[k];
                    sum += d * d;
                    ++count;
                }
            const double rms = std::sqrt(sum / count);
            EXPECT_GE(rms, 2.0) << cabinets[a].file << " sounds like " << cabinets[b].file << " (" << rms << " dB rms)";
        }
}

TEST(FactoryContent, ReverbsDecayAsTheirModelsSay)
{
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        SCOPED_TRACE(reverb.file);
        const ovxImpulseData d = load(kData + "/reverbs/" + reverb.file);
        const std::size_t n = static_cast<std::size_t>(d.frames);
        const std::size_t stride = static_cast<std::size_t>(d.channels);
        // T30: the time from -5 to -35 dB on the backward-integrated energy, doubled.
        const std::vector<double> curve = ovxContentSpectrum::decayCurveDb(d.samples.get(), n, stride, 48);
        double t5 = -1, t35 = -1;
        for (std::size_t k = 0; k < curve.size(); ++k)
        {
            if (t5 < 0 && curve[k] <= -5.0)
                t5 = double(k) * 48 / 48000.0;
            if (t35 < 0 && curve[k] <= -35.0)
                t35 = double(k) * 48 / 48000.0;
        }
        ASSERT_GT(t35, t5);
        const double t60 = 2.0 * (t35 - t5);
        std::printf("%-28s decay %.2f s\n", reverb.file, t60);
        if (reverb.kind == ovxContent::ReverbKind::room)
        {
            const double sabine = ovxContent::sabineDecay(reverb.sizeX, reverb.sizeY, reverb.sizeZ, reverb.absorption);
            EXPECT_NEAR(t60, sabine, 0.3 * sabine);
        }
        else if (reverb.kind == ovxContent::ReverbKind::plate)
        {
            EXPECT_GT(t60, reverb.decayHigh);
            EXPECT_LT(t60, reverb.decayLow * 1.2);
        }
        else
        {
            // A spring loses its loop gain on every round trip, twice its run's delay; at the mids,
            // where the energy lies, the run takes its transit time and the dispersion's share.
            const double expected =
                60.0 / (-20.0 * std::log10(reverb.loopGain)) * 2.0 * ovxContent::springDelay(reverb, 0, 1000.0);
            EXPECT_NEAR(t60, expected, 0.5 * expected);
            const float* x = d.samples.get();
            EXPECT_LT(ovxContentSpectrum::bandDb(x, n, stride, 7000, 12000, 48000),
                      ovxContentSpectrum::bandDb(x, n, stride, 400, 3000, 48000) - 20.0);
        }
    }
}

TEST(FactoryContent, TheGeneratorWritesTheSameBytesEveryRun)
{
    char pattern[] = "/tmp/ovx_content_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path again = pattern;
    const std::string command = std::string("'") + OVX_TEST_BINARY_DIR + "/bin/ovxContentGenerator' --out '" +
                                again.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(again))
    {
        if (!entry.is_regular_file())
            continue;
        const std::filesystem::path relative = std::filesystem::relative(entry.path(), again);
        EXPECT_EQ(bytes(entry.path()), bytes(std::filesystem::path(kData) / relative)) << relative;
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(ovxContent::cabinetImpulses().size() + ovxContent::reverbImpulses().size() +
                                         ovxContent::speakerTypes().size()));
    std::filesystem::remove_all(again);
}

// A helical spring below its transition frequency carries the lows faster than the highs: the
// first arrival at the pickup, a transit time after the drive, is a rising chirp. In the band a
// player hears the drip in, each octave comes at least a millisecond after the one below it, and
// the chirp starts with the shortest spring's transit. Measured per band as the energy-weighted
// time of the band's first arrival (ovxContentSpectrum::firstArrivals).
TEST(FactoryContent, SpringArrivalsComeAfterTheTransitAsRisingChirps)
{
    const std::vector<double> bands = {250, 500, 1000, 2000, 3500};
    constexpr std::size_t kHeard = 4;   // 250 Hz to 2 kHz
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        if (reverb.kind != ovxContent::ReverbKind::spring)
            continue;
        SCOPED_TRACE(reverb.file);
        const ovxImpulseData d = load(kData + "/reverbs/" + reverb.file);
        const std::size_t stride = static_cast<std::size_t>(d.channels);
        const std::size_t n = static_cast<std::size_t>(d.frames);
        double shortest = 1.0;
        for (int s = 0; s < reverb.springs; ++s)
            shortest = std::min(shortest, static_cast<double>(reverb.transit[s]));

        const ovxContentSpectrum::Span span = ovxContentSpectrum::firstArrival(d.samples.get(), n, stride, shortest, 48000);
        EXPECT_GT(span.onset / 48000.0, 0.6 * shortest) << "the first arrival comes before the wave crossed the spring";
        // The chirp's quiet lows start it: the first sample 40 dB below the peak marks the transit.
        double peak = 0;
        for (std::size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::fabs(double(d.samples[i * stride])));
        std::size_t start = 0;
        while (start < n && std::fabs(double(d.samples[start * stride])) < 0.01 * peak)
            ++start;
        std::printf("%-28s starts at %.2f ms, the shortest spring's transit %.2f ms\n", reverb.file, start / 48.0,
                    1000 * shortest);
        EXPECT_GE(start / 48000.0, shortest - 0.0005) << "the chirp starts before the transit";
        EXPECT_LE(start / 48000.0, shortest + 0.003) << "the chirp starts long after the transit";

        const std::vector<double> arrival =
            ovxContentSpectrum::firstArrivals(d.samples.get(), n, stride, shortest, 48000, bands);
        for (std::size_t k = 0; k < bands.size(); ++k)
        {
            std::printf("%-28s %5.0f Hz arrives at %.2f ms\n", reverb.file, bands[k], 1000 * arrival[k]);
            if (k == 0)
                continue;
            EXPECT_GT(arrival[k], arrival[k - 1]) << bands[k] << " Hz arrives before the band below it";
            if (k < kHeard)
            {
                EXPECT_GE(arrival[k] - arrival[k - 1], 0.001) << bands[k] << " Hz arrives less than 1 ms after "
                                                              << bands[k - 1] << " Hz";
            }
        }
    }
}

// The cabinet module's loader keeps an impulse from the first to the last sample above its trim
// threshold and normalises it. Every factory cabinet is cut short and faded out at its end, so at
// the default trim, for both engines' rates, the loader's cut lands inside the file's last
// millisecond, where the impulse has faded: the step it ends on lies far below the cabinet's level
// at 1 kHz. What it keeps is the cabinet as designed within 3 dB from 60 Hz to 6 kHz even without
// the module's speaker stage, for which the files are made (the module as played is measured in
// test_content_as_played). With the high-resolution trim it keeps more, never less.
TEST(FactoryContent, TheCabinetLoaderKeepsEachCabinetAsDesigned)
{
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        SCOPED_TRACE(cab.file);
        const std::string path = kData + "/impulses/" + cab.file;
        const ovxImpulseData file = load(path);
        // The last sample above the default trim's threshold, where the loader cuts: in the fade.
        const float threshold = std::exp(-32.0f / 8.656f);
        int last = file.frames - 1;
        while (last > 0 && !(std::fabs(file.samples[static_cast<std::size_t>(last)]) > threshold))
            --last;
        EXPECT_GE(last, file.frames - 48) << "cut before the fade";
        const std::vector<float> design = ovxContent::designCabinet(cab);
        const ovxContentSpectrum::Curve wanted = ovxContentSpectrum::sixthOctaves(design.data(), design.size(), 48000);
        for (float rate : {48000.0f, 192000.0f})
        {
            SCOPED_TRACE(rate);
            ovxcConvolver<float, 0> loader(wxString::FromUTF8(path), rate, -32.0f);
            ASSERT_TRUE(loader.isLoaded());
            const std::unique_ptr<float[]> kept = loader.impulseCopy(0);
            const std::size_t taps = static_cast<std::size_t>(loader.m_iLength);
            const ovxContentSpectrum::Curve played = ovxContentSpectrum::sixthOctaves(kept.get(), taps, rate);
            double where = 0;
            const double worst = played.largestDifference(wanted, 60, 6000, &where);
            const double sixth = std::pow(2.0, 1.0 / 12.0);
            const double mids = ovxContentSpectrum::bandDb(kept.get(), taps, 1, 1000 / sixth, 1000 * sixth, rate, 8);
            const double step = 20 * std::log10(std::fabs(double(kept[taps - 1])));
            std::printf("%-62s %3.0f kHz %5zu taps, within %.2f dB of the design (worst at %.0f Hz), "
                        "end step %.1f dB below 1 kHz\n",
                        cab.file, rate / 1000.0, taps, worst, where, mids - step);
            EXPECT_LE(worst, 3.0) << "at " << where << " Hz";
            EXPECT_GE(mids - step, 80.0) << "the trim's step plays as a floor";
        }
        ovxcConvolver<float, 0> loader(wxString::FromUTF8(path), 48000.0f, -32.0f);
        ovxcConvolver<float, 0> hiRes(wxString::FromUTF8(path), 48000.0f, -48.0f);
        EXPECT_GE(hiRes.m_iLength, loader.m_iLength);
    }
}

} // namespace
