// The equalisers: fx_01 (three bands), fx_gr8 (graphic, eight bands with boost and cut scales) and
// eq8 (eight parametric bands): flat defaults, band switches and orders, the type mapping, the
// scaled gains, the shelves built on passes, damaged values.

#include "effects_test_support.h"

#include "eq8.h"
#include "fx_01.h"
#include "fx_gr8.h"
#include "ovxStockParameters.h"

#include <complex>
#include <cstddef>

using namespace effects_test;

namespace
{
template <typename T>
using Fx01 = fx_01<T, ovxQualityMode<T>>;
template <typename T>
using Gr8 = fx_gr8<T, ovxQualityMode<T>>;
template <typename T>
using Eq8 = eq8<T, ovxQualityMode<T>>;

template <typename T>
class Equalisers : public ::testing::Test
{
protected:
    Rig<T> rig{48000.0f};
    template <typename M>
    std::unique_ptr<M> make(const char* name)
    {
        auto m = rig.template create<M>(name);
        m->setChannelMode(2);
        m->prepare();
        return m;
    }
    float rate(Sn_miscCoreAccess& m) { return m.getHostSampleRate(); }
};
TYPED_TEST_SUITE(Equalisers, ovxSampleTypes);

// Gain in dB of a stream's steady state at one frequency: a sine through the module, the last
// half compared with the input's amplitude.
template <typename T>
double gainAtDb(Module<T>& module, double frequency, double rate)
{
    const std::vector<double> in = ovxTestSignals::sine(frequency, 0.1, rate, static_cast<std::size_t>(rate / 4));
    const std::vector<T> out = runMono<T>(module, in);
    double peak = 0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(double(out[i])));
    return 20.0 * std::log10(peak / 0.1);
}

std::vector<double> testPluck() { return ovxTestSignals::pluck(146.8, 0.6, 48000.0, 6000); }

// Band 1's filter of fx_01 or eq8.
template <typename T>
const ovxcGenfilter<T, ovxQualityMode<T>>& firstBand(Module<T>& m)
{
    if (auto* three = dynamic_cast<Fx01<T>*>(&m))
        return three->bands().bandFilter(0);
    return dynamic_cast<Eq8<T>&>(m).bands().bandFilter(0);
}
}  // namespace

// New modules pass the signal bit for bit (every band of fx_01 and eq8 is off); fx_gr8 runs its
// eight flat bands, which leave it within rounding.
TYPED_TEST(Equalisers, NewModulesPassTheSignal)
{
    using T = TypeParam;
    const std::vector<double> in = testPluck();
    for (const char* name : {"fx_01", "eq8"})
    {
        auto m = this->template make<Module<T>>(name);
        const auto out = runModule<T>(*m, {in, in});
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[1][i], T(in[i])) << name << " sample " << i;
    }
    auto gr8 = this->template make<Gr8<T>>("fx_gr8");
    const auto out = runMono<T>(*gr8, in);
    // Flat shelves near DC in single precision: numerator and denominator round apart (-80 dB).
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1e-12;
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(double(out[i]), in[i], tolerance) << i;
}

// A band switched on with its default record (an equaliser at 0 dB) still passes the signal, as do
// the first-order sections of the equaliser, notch and band pass (they have none); the shelves and
// passes run theirs.
TYPED_TEST(Equalisers, BandOrdersAndTypes)
{
    using T = TypeParam;
    const std::vector<double> in = testPluck();
    const double tolerance = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (const char* name : {"fx_01", "eq8"})
    {
        SCOPED_TRACE(name);
        auto m = this->template make<Module<T>>(name);
        ASSERT_TRUE(m->setBool(61, true));
        auto out = runMono<T>(*m, in);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(double(out[i]), in[i], tolerance) << i;
        ASSERT_TRUE(m->setBool(73, false));
        for (int type : {1, 6, 7})
        {
            m->setInt(14, type);
            out = runMono<T>(*m, in);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], T(in[i])) << "type " << type << " sample " << i;
        }
        // A first-order low pass at 1 kHz: unity at low frequencies, falling by 6 dB an octave.
        m->setInt(14, 4);
        m->setFloat(11, 1000.0f);
        EXPECT_NEAR(gainAtDb<T>(*m, 50.0, this->rate(*m)), 0.0, 0.05);
        const double at8k = gainAtDb<T>(*m, 8000.0, this->rate(*m));
        EXPECT_LT(at8k, -15.0);
        EXPECT_GT(at8k, -21.0);
        // Second order: the slope doubles at once, the history carried over.
        m->setBool(73, true);
        EXPECT_LT(gainAtDb<T>(*m, 8000.0, this->rate(*m)), at8k - 10.0);
    }
}

// fx_01 runs the low and high shelves as the shelves centred on their frequency; the block keeps
// the type as chosen, also through a preset and a prepare.
TYPED_TEST(Equalisers, ThreeBandShelvesRunCentred)
{
    using T = TypeParam;
    auto m = this->template make<Fx01<T>>("fx_01");
    ASSERT_TRUE(m->setInt(14, 2));
    ASSERT_TRUE(m->setInt(67, 3));
    int type = 0;
    EXPECT_TRUE(m->getInt(14, &type));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(m->bands().bandFilter(0).type, OVX_FILTER_LOW_SHELF_CENTRED);
    EXPECT_EQ(m->bands().bandFilter(2).type, OVX_FILTER_HIGH_SHELF_CENTRED);
    const ovxBytes block = ovxPresetBlockOf(*m);
    EXPECT_EQ(ovxIntAt(block, 24 + 16), 2);
    auto other = this->rig.template create<Fx01<T>>("fx_01");
    other->setPresetBlock(block.data(), static_cast<int>(block.size()));
    other->prepare();
    EXPECT_EQ(other->bands().bandFilter(0).type, OVX_FILTER_LOW_SHELF_CENTRED);
    EXPECT_EQ(Fx01<T>::Bands::designedType(5), 5);
}

// A NaN frequency is stored as given, read back as 0.5, and leaves the filter at its previous
// frequency until the next prepare designs from the sanitised record; a switch word other than
// 2006 is off.
TYPED_TEST(Equalisers, DamagedValuesInBands)
{
    using T = TypeParam;
    for (const char* name : {"fx_01", "eq8"})
    {
        SCOPED_TRACE(name);
        auto m = this->template make<Module<T>>(name);
        const auto& filter = firstBand<T>(*m);
        const T before = filter.frequency;
        ASSERT_TRUE(m->setFloat(11, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_TRUE(std::isnan(ovxFloatAt(ovxPresetBlockOf(*m), std::string(name) == "fx_01" ? 24 : 64)));
        float f = 0;
        m->getFloat(11, &f);
        EXPECT_EQ(f, 0.5f);
        EXPECT_EQ(filter.frequency, before);
        m->setFloat(13, std::numeric_limits<float>::quiet_NaN());
        m->getFloat(13, &f);
        EXPECT_EQ(f, 0.5f);
        m->unprepare();
        m->prepare();
        EXPECT_EQ(filter.q, T(0.5f)) << "the next prepare designs with the sanitised Q";
        // Gains and Q beyond any editor are held where they design the filter.
        m->setFloat(12, 1e30f);
        EXPECT_EQ(filter.gainDb, T(32));
        m->setFloat(13, 1e9f);
        EXPECT_EQ(filter.q, T(40));

        ovxBytes block = ovxPresetBlockOf(*m);
        ovxPutInt(block, 0, 1);
        m->setPresetBlock(block.data(), static_cast<int>(block.size()));
        m->unprepare();
        m->prepare();
        bool on = true;
        m->getBool(61, &on);
        EXPECT_FALSE(on);
    }
}

// Very small signals decaying through an enabled band end in exact zeros, not denormals.
TYPED_TEST(Equalisers, DecaysEndInZeros)
{
    using T = TypeParam;
    auto m = this->template make<Eq8<T>>("eq8");
    m->setBool(61, true);
    m->setInt(14, 4);
    m->setFloat(11, 5000.0f);
    m->setFloat(13, 0.5f);
    std::vector<double> in(60000, 0.0);
    in[0] = 1e-20;
    const auto out = runMono<T>(*m, in, 4096);
    for (std::size_t i = 50000; i < out.size(); ++i)
        ASSERT_EQ(out[i], T(0)) << i;
}

// eq8: changing a band changes both channels' filters at once; one channel runs channel 0 only.
TYPED_TEST(Equalisers, EightBandsChannels)
{
    using T = TypeParam;
    auto m = this->template make<Eq8<T>>("eq8");
    m->setBool(94, true);
    m->setFloat(96, 12.0f);
    m->setFloat(95, 3000.0f);
    const auto& band = m->bands().bandFilter(6);
    EXPECT_EQ(band.gainDb, T(12));
    const std::vector<double> in = testPluck();
    const auto both = runModule<T>(*m, {in, in});
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(both[0][i], both[1][i]) << i;
    const T rightHistory = band.y1[1];
    runMono<T>(*m, in);
    EXPECT_EQ(band.y1[1], rightHistory) << "one channel leaves channel 1's history alone";
    // Reset: every band back, both reserved areas kept.
    ovxBytes block = ovxPresetBlockOf(*m);
    for (std::size_t i = 352; i < 376; ++i)
        block[i] = 0x77;
    block[64 + 20] = 0x33;  // a record's tail
    m->setPresetBlock(block.data(), static_cast<int>(block.size()));
    m->setPresetBlock(nullptr, 0);
    const ovxBytes reset = ovxPresetBlockOf(*m);
    EXPECT_EQ(reset[360], 0x77);
    EXPECT_EQ(reset[64 + 20], 0x33);
    EXPECT_EQ(ovxIntAt(reset, 4 * 6), 0);
    EXPECT_EQ(ovxFloatAt(reset, 64 + 36 * 6 + 4), 0.0f);
}

// eq8's shelves built on a low or high pass (types 10 and 11) are heard: the band beyond the pass
// takes the gain, in either order. The stock range of the type ids reaches 11.
TYPED_TEST(Equalisers, PassBuiltShelvesTakeTheirGain)
{
    using T = TypeParam;
    auto m = this->template make<Eq8<T>>("eq8");
    m->setBool(61, true);
    m->setFloat(11, 500.0f);
    m->setFloat(12, 9.0f);
    for (bool second : {false, true})
    {
        SCOPED_TRACE(second ? "second order" : "first order");
        m->setBool(73, second);
        m->setInt(14, 10);  // low pass below, the gain above
        EXPECT_NEAR(gainAtDb<T>(*m, 40.0, this->rate(*m)), 0.0, 0.3);
        EXPECT_NEAR(gainAtDb<T>(*m, 15000.0, this->rate(*m)), 9.0, 0.3);
        m->setInt(14, 11);  // high pass above, the gain below
        EXPECT_NEAR(gainAtDb<T>(*m, 15000.0, this->rate(*m)), 0.0, 0.3);
        EXPECT_NEAR(gainAtDb<T>(*m, 25.0, this->rate(*m)), 9.0, 0.3);
    }
    ovxStockParameterTable stock;
    std::vector<int> automatable;
    initStockParameters(stock, automatable);
    for (int id : {14, 18, 67, 80, 86, 92, 98, 104})
    {
        EXPECT_EQ(stock[id].fMin, 0.0f) << id;
        EXPECT_EQ(stock[id].fMax, 11.0f) << id;
    }
}

// A shelf at the ends of its knobs (+-24 dB, Q 2 to 10) dies away after a note in every equaliser:
// such shelves rang on at the note's own level for ever (poles on the unit circle). fx_gr8's outer
// bands are shelves whose Q the filter editor sets.
TYPED_TEST(Equalisers, ShelvesAtFullGainDieAway)
{
    using T = TypeParam;
    struct Case
    {
        int type;
        float hz, gainDb, q;
    };
    const Case cases[] = {{2, 1000.0f, 24.0f, 2.0f}, {3, 1000.0f, 24.0f, 10.0f}, {2, 100.0f, -24.0f, 2.0f}, {3, 5000.0f, -24.0f, 5.0f}};
    std::vector<double> in = testPluck();
    in.resize(in.size() + 48000, 0.0);
    auto tailPeak = [&](Module<T>& m) {
        const std::vector<T> out = runMono<T>(m, in);
        double peak = 0;
        for (std::size_t i = in.size() - 12000; i < in.size(); ++i)
            peak = std::max(peak, std::fabs(double(out[i])));
        return peak;
    };
    for (const char* name : {"fx_01", "eq8"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << name << " type " << c.type << " " << c.hz << " Hz " << c.gainDb << " dB Q " << c.q);
            auto m = this->template make<Module<T>>(name);
            m->setBool(61, true);
            m->setFloat(11, c.hz);
            m->setFloat(12, c.gainDb);
            m->setFloat(13, c.q);
            m->setInt(14, c.type);
            EXPECT_LT(tailPeak(*m), 1e-5) << "a second after the note";
        }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fx_gr8 band " << (c.type == 2 ? 1 : 8) << " " << c.gainDb << " dB Q " << c.q);
        auto gr8 = this->rig.template create<Gr8<T>>("fx_gr8");
        gr8->setChannelMode(2);
        std::unique_ptr<unsigned char[]> current(gr8->OnGetPreset());
        FX_GR8_BLOCK block;
        std::memcpy(&block, current.get(), sizeof block);
        const int band = c.type == 2 ? 0 : 7;
        block.band[band].frequency = c.hz;
        block.band[band].q = c.q;
        block.band[band].gainDb = c.gainDb;
        ASSERT_TRUE(gr8->setPresetBlock(reinterpret_cast<unsigned char*>(&block), sizeof block));
        gr8->prepare();
        EXPECT_LT(tailPeak(*gr8), 1e-5) << "a second after the note";
    }
}

// fx_gr8: a knob gain reaches the filter times the band's boost scale (gains from 0 dB up) or cut
// scale; the worked mapping of +-24 dB on every band; reads answer the knob and the frequency.
TYPED_TEST(Equalisers, GraphicGainMapping)
{
    using T = TypeParam;
    auto m = this->template make<Gr8<T>>("fx_gr8");
    const int gainIds[8] = {12, 16, 65, 78, 84, 90, 96, 102};
    const double boosted[8] = {24, 12, 12, 12, 7.2, 7.2, 12, 24};
    const double cut[8] = {-24, -12, -24, -24, -24, -36, -12, -24};
    for (int n = 0; n < 8; ++n)
    {
        ASSERT_TRUE(m->setFloat(gainIds[n], 24.0f));
        EXPECT_NEAR(double(m->filter(n).gainDb), boosted[n], 1e-5) << n;
        m->setFloat(gainIds[n], -24.0f);
        EXPECT_NEAR(double(m->filter(n).gainDb), cut[n], 1e-5) << n;
        float f = 0;
        m->getFloat(gainIds[n], &f);
        EXPECT_EQ(f, -24.0f);
    }
    float f = 0;
    EXPECT_TRUE(m->getFloat(11, &f));
    EXPECT_EQ(f, 115.0f);
    EXPECT_FALSE(m->setFloat(11, 300.0f)) << "frequencies are read only";
    EXPECT_EQ(m->filter(0).frequency, T(115));
    EXPECT_FALSE(m->getFloat(13, &f));
    // 0 dB takes the boost scale (and is flat whatever it is); beyond the knob the gain is held.
    m->setFloat(90, 0.0f);
    EXPECT_EQ(m->filterGainDb(5, 0.0f), 0.0f);
    m->setFloat(90, 100.0f);
    EXPECT_NEAR(double(m->filter(5).gainDb), 7.2, 1e-5);
}

// A damaged scale in the block is sanitised at use: NaN or infinity act as 0.5.
TYPED_TEST(Equalisers, GraphicDamagedScales)
{
    using T = TypeParam;
    for (float damaged : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        auto m = this->rig.template create<Gr8<T>>("fx_gr8");
        ovxBytes block = ovxPresetBlockOf(*m);
        ovxPutFloat(block, 288, damaged);
        ovxPutFloat(block, 4, 10.0f);
        m->setPresetBlock(block.data(), static_cast<int>(block.size()));
        m->prepare();
        EXPECT_NEAR(double(m->filter(0).gainDb), 5.0, 1e-5);
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(*m), 4), 10.0f) << "the sanitised gain is stored back";
    }
}

// A band stored as type 0 (off: as every band of the "None" speaker model, which eq8 reads as its
// own preset) stays flat while its knobs move, and given a type it plays what its knobs show at the
// module's rate: the filter kept the neutral design, made for 44.1 kHz and 1 kHz. fx_gr8's band
// stored so stays flat whatever its gain.
TYPED_TEST(Equalisers, ABandStoredOffPlaysItsKnobsAtTheModulesRateOnceGivenAType)
{
    using T = TypeParam;
    Rig<T> rig(96000.0f);
    struct Case
    {
        const char* what;
        float frequency, gainDb, q;
        int type;
        double probeHz, expectedDb;
    };
    const Case cases[] = {
        {"a low pass at 2 kHz, Q 0.7071: 3 dB down at its corner", 2000.0f, 0.0f, 0.70710678f, 4, 2000.0, -3.01},
        {"the same an octave above: 12.3 dB down", 2000.0f, 0.0f, 0.70710678f, 4, 4000.0, -12.30},
        {"a peak of +12 dB at 4 kHz, Q 2", 4000.0f, 12.0f, 2.0f, 1, 4000.0, 12.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto m = rig.template create<Eq8<T>>("eq8");
        m->setChannelMode(2);
        std::unique_ptr<unsigned char[]> current(m->OnGetPreset());
        EQ8_BLOCK block;
        std::memcpy(&block, current.get(), sizeof block);
        block.bands.enableSwitch[0] = ovxcRecordSwitch::kOn;
        block.bands.secondOrderSwitch[0] = ovxcRecordSwitch::kOn;
        block.bands.filterRecord[0].frequency = 1000.0f;
        block.bands.filterRecord[0].gainDb = 0.0f;
        block.bands.filterRecord[0].q = 0.5f;
        block.bands.filterRecord[0].type = OVX_FILTER_OFF;
        ASSERT_TRUE(m->setPresetBlock(reinterpret_cast<unsigned char*>(&block), sizeof block));
        m->prepare();
        const double rate = this->rate(*m);
        // The knobs turned while the band is off: it stays flat.
        m->setFloat(11, c.frequency);
        m->setFloat(12, c.gainDb);
        m->setFloat(13, c.q);
        EXPECT_NEAR(gainAtDb<T>(*m, c.probeHz, rate), 0.0, 0.05) << "off";
        m->setInt(14, c.type);
        EXPECT_NEAR(gainAtDb<T>(*m, c.probeHz, rate), c.expectedDb, 0.15);
        EXPECT_EQ(double(firstBand<T>(*m).sampleRate), rate);
        // As the same block plays once saved and loaded again.
        m->unprepare();
        m->prepare();
        EXPECT_NEAR(gainAtDb<T>(*m, c.probeHz, rate), c.expectedDb, 0.15) << "prepared again";
    }

    auto gr8 = rig.template create<Gr8<T>>("fx_gr8");
    gr8->setChannelMode(2);
    std::unique_ptr<unsigned char[]> current(gr8->OnGetPreset());
    FX_GR8_BLOCK block;
    std::memcpy(&block, current.get(), sizeof block);
    for (auto& band : block.band)
        band.gainDb = 0.0f;
    block.band[3].type = OVX_FILTER_OFF;
    block.band[3].gainDb = 12.0f;
    ASSERT_TRUE(gr8->setPresetBlock(reinterpret_cast<unsigned char*>(&block), sizeof block));
    gr8->prepare();
    for (const double hz : {100.0, 700.0, 8000.0})
        EXPECT_NEAR(gainAtDb<T>(*gr8, hz, this->rate(*gr8)), 0.0, 0.05) << hz << " Hz";
}

// A band turned to type 0 by a host or a controller (the bottom of the type's range, which the
// panel names "Error") is off at once, in either order, as the same block plays once prepared
// again: it went on playing its last design (a +12 dB peak stayed +12 dB) until the program was
// loaded again. Given its type again it plays its knobs as before.
TYPED_TEST(Equalisers, ABandTurnedToTypeZeroIsFlatAtOnce)
{
    using T = TypeParam;
    struct Case
    {
        const char* what;
        int type;
        float frequency, gainDb, q;
        double probeHz;
    };
    const Case cases[] = {
        {"a peak of +12 dB at 1 kHz", 1, 1000.0f, 12.0f, 1.0f, 1000.0},
        {"a low shelf of -9 dB at 300 Hz", 2, 300.0f, -9.0f, 0.7f, 40.0},
        {"a low pass at 500 Hz", 4, 500.0f, 0.0f, 0.7071f, 4000.0},
    };
    // The gain at a frequency, from the last half of a sine by correlation.
    auto gainDb = [](Module<T>& m, double hz, double rate) {
        const std::vector<double> in = ovxTestSignals::sine(hz, 0.1, rate, static_cast<std::size_t>(rate / 4));
        const std::vector<T> out = runMono<T>(m, in);
        std::complex<double> sum = 0;
        for (std::size_t i = out.size() / 2; i < out.size(); ++i)
            sum += double(out[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / rate);
        return 20.0 * std::log10(2.0 * std::abs(sum) / double(out.size() - out.size() / 2) / 0.1);
    };
    // Band 3 of each: ids 63 (on), 64 (frequency), 65 (gain), 66 (Q), 67 (type), 75 (order).
    for (const char* name : {"fx_01", "eq8"})
        for (const Case& c : cases)
            for (bool second : {true, false})
            {
                SCOPED_TRACE(testing::Message() << name << ", " << c.what << (second ? ", second order" : ", first order"));
                auto m = this->template make<Module<T>>(name);
                const double rate = this->rate(*m);
                m->setBool(63, true);
                m->setBool(75, second);
                m->setFloat(64, c.frequency);
                m->setFloat(65, c.gainDb);
                m->setFloat(66, c.q);
                m->setInt(67, c.type);
                const double played = gainDb(*m, c.probeHz, rate);
                if (second || c.type != 1)
                {
                    EXPECT_GT(std::fabs(played), 8.0) << "before";
                }
                m->setInt(67, 0);
                EXPECT_NEAR(gainDb(*m, c.probeHz, rate), 0.0, 0.02) << "turned off";
                m->unprepare();
                m->prepare();
                EXPECT_NEAR(gainDb(*m, c.probeHz, rate), 0.0, 0.02) << "prepared again";
                m->setInt(67, c.type);
                EXPECT_NEAR(gainDb(*m, c.probeHz, rate), played, 0.02) << "given its type again";
            }
}

// A band's type knob turned through its types while a note plays (a step each 46 ms, to and fro),
// or its order switch pressed every 46 ms, never plays much louder than the loudest of those
// designs held: each new design started on the last samples of the one before, and a low shelf's
// or a resonant low band's ran out 18 to 93 dB over it (100 Hz, +12 dB, Q 0.7: +36 dB live, +53 dB
// in a render), the order switch without bound.
TYPED_TEST(Equalisers, TurningTheTypeOrTheOrderWhilePlayingStaysWithinItsDesigns)
{
    using T = TypeParam;
    struct Case
    {
        float hz, gainDb, q;
        int type;  // held while the order switch is pressed; 0: the type knob turned
    };
    const Case cases[] = {{100.0f, 12.0f, 0.7f, 0}, {1000.0f, 12.0f, 2.0f, 0}, {40.0f, 9.0f, 4.0f, 0},
                          {20.0f, 24.0f, 10.0f, 0}, {40.0f, 9.0f, 4.0f, 4}, {100.0f, 12.0f, 0.7f, 2}};
    for (const char* name : {"fx_01", "eq8"})
        for (const Case& c : cases)
            for (bool second : {true, false})
            {
                SCOPED_TRACE(testing::Message() << name << " " << c.hz << " Hz " << c.gainDb << " dB Q " << c.q
                                                << (c.type ? " order switched, type " : " type turned, ") << c.type
                                                << (second ? " from second order" : " from first order"));
                // Plays 2 s of noise in steps of 46 ms, `step` setting the band before each; the peak
                // from `from` seconds on.
                auto play = [&](const std::function<void(Module<T>&, int)>& step, double from) {
                    auto m = this->template make<Module<T>>(name);
                    m->setBool(61, true);
                    m->setBool(73, second);
                    m->setFloat(11, c.hz);
                    m->setFloat(12, c.gainDb);
                    m->setFloat(13, c.q);
                    const double rate = this->rate(*m);
                    const int frames = static_cast<int>(rate * 0.046);
                    ovxcSampleBuffer<T> buffers[2];
                    buffers[0].grow(frames);
                    buffers[1].grow(frames);
                    ovxTestSignals::Noise noise(9);
                    double peak = 0;
                    for (int k = 0; k * 0.046 < 2.0; ++k)
                    {
                        step(*m, k);
                        for (int i = 0; i < frames; ++i)
                            buffers[0].data[i] = buffers[1].data[i] = T(0.3 * noise.next());
                        m->processBlock(buffers, frames, 2);
                        if (k * 0.046 >= from)
                            for (int i = 0; i < frames; ++i)
                                peak = std::max(peak, std::fabs(double(buffers[0].data[i])));
                    }
                    return peak;
                };
                double held = 0;
                if (c.type == 0)
                    for (int type = 1; type <= 11; ++type)
                        held = std::max(held, play([&](Module<T>& m, int) { m.setInt(14, type); }, 1.0));
                else
                    for (bool order : {true, false})
                        held = std::max(held, play([&](Module<T>& m, int) { m.setInt(14, c.type), m.setBool(73, order); }, 1.0));
                const double moving = c.type == 0
                                          ? play([](Module<T>& m, int k) { m.setInt(14, 1 + std::abs(k % 20 - 10)); }, 0.0)
                                          : play([&](Module<T>& m, int k) { m.setInt(14, c.type), m.setBool(73, k % 2 == 0); }, 0.0);
                EXPECT_LT(20.0 * std::log10(moving / held), 3.0) << "held " << held << ", moving " << moving;
            }
}

// A module preset loaded over a playing equaliser, as the panel loads a file or resets the module,
// with another type or order on a band, at 44.1, 48 and 96 kHz, plays within 3 dB of the louder of
// the two designs held: the band's new design ran on the last samples of the old one, and a
// resonant low band's rang out up to 58 dB over both live and 70 dB in a render, fades and all.
TYPED_TEST(Equalisers, APresetLoadedWhilePlayingStaysWithinItsDesigns)
{
    using T = TypeParam;
    struct Band
    {
        float hz, gainDb, q;
    };
    const Band bands[] = {{100.0f, 12.0f, 0.7f}, {40.0f, 9.0f, 4.0f}, {20.0f, 24.0f, 10.0f}};
    // A setting: the band's type, plus kFirstOrder for its first-order section.
    constexpr int kFirstOrder = 100;
    for (const float host : {44100.0f, 48000.0f, 96000.0f})
    {
        Rig<T> rig{host};
        for (const char* name : {"fx_01", "eq8", "fx_gr8"})
            for (const Band& b : bands)
            {
                const bool graphic = std::string(name) == "fx_gr8";
                // Band 1 as set; fx_gr8's first band (boost and cut scales 1) takes its frequency, Q
                // and type in its record, as its editor writes them.
                PresetLoadWhilePlaying<T> load(host, [&](int setting) {
                    auto m = rig.create(name);
                    m->setChannelMode(2);
                    m->setFloat(12, b.gainDb);
                    const int type = setting % kFirstOrder;
                    if (graphic)
                    {
                        ovxBytes block = ovxPresetBlockOf(*m);
                        ovxPutFloat(block, offsetof(ovxcFilterRecord, frequency), b.hz);
                        ovxPutFloat(block, offsetof(ovxcFilterRecord, q), b.q);
                        ovxPutInt(block, offsetof(ovxcFilterRecord, type), type);
                        m->setPresetBlock(block.data(), int(block.size()));
                        return m;
                    }
                    m->setBool(61, true);
                    m->setBool(73, setting < kFirstOrder);
                    m->setFloat(11, b.hz);
                    m->setFloat(13, b.q);
                    m->setInt(14, type);
                    return m;
                });
                std::vector<std::pair<int, int>> loads;
                for (int from = 1; from <= 11; ++from)
                    for (int to = 1; to <= 11; ++to)
                        if (from != to)
                            loads.push_back({from, to});
                if (!graphic)
                    for (int type : {2, 4, 10})
                        loads.insert(loads.end(), {{type, type + kFirstOrder}, {type + kFirstOrder, type}});
                for (const auto& [from, to] : loads)
                {
                    SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz, a band at " << b.hz << " Hz "
                                                    << b.gainDb << " dB Q " << b.q << ", setting " << from << " to " << to
                                                    << " (types, first order +" << kFirstOrder << ")");
                    EXPECT_LT(load.overHeldDb(from, to), 3.0);
                }
            }
    }
}
