// The harmonic converger's configuration from its record.

#include "ovxcHarmonicConverger.h"

#include "ovxDspInstances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

template <typename T>
class HarmonicConverger : public ::testing::Test
{
public:
    using C = ovxcHarmonicConverger<T, ovxQualityMode<T>>;
};
TYPED_TEST_SUITE(HarmonicConverger, ovxSampleTypes);

TYPED_TEST(HarmonicConverger, FromTheRecord)
{
    using C = typename TestFixture::C;
    ovxcHarmonicConvergerRecord r;
    C::setDefaultRecord(r);
    EXPECT_EQ(r.frequency, 6500.0f);
    EXPECT_EQ(r.q, 0.7f);
    EXPECT_EQ(r.gainDb, -5.0f);
    EXPECT_EQ(r.level, 1.0f);

    C c;
    c.configure(44100, r);
    // -5 dB through exp(dB / 8.656) gives 0.5612; 10^(dB / 20) would give 0.5623 and miss the
    // tolerance.
    EXPECT_NEAR(double(c.gain), 0.5612, 1e-4);
    EXPECT_EQ(double(c.drive), 15.0);
    EXPECT_NEAR(double(c.inverseDrive), 1.0 / 15, 1e-7);
    EXPECT_EQ(c.lowPass.type, 4);
    EXPECT_EQ(double(c.lowPass.frequency), 6500.0);
    EXPECT_NEAR(double(c.lowPass.q), 0.7, 1e-7);
    EXPECT_EQ(c.highPass1.type, 5);
    EXPECT_EQ(double(c.highPass1.frequency), 400.0);
    EXPECT_EQ(double(c.highPass2.frequency), 400.0);
    EXPECT_EQ(double(c.highPass3.frequency), 100.0);
    EXPECT_FALSE(c.transformer.m_plainMode);  // matching integer 3: the old-style scale 3 x 3000
    EXPECT_NEAR(double(c.transformer.m_scale), 9000.0, 1e-3);

    // Configured again with the same record: every member as before.
    const auto gain = c.gain, drive = c.drive;
    // gain and drive were copied by value above, so exact equality shows that configure sets them
    // afresh instead of scaling what they held.
    c.configure(44100, r);
    EXPECT_EQ(c.gain, gain);
    EXPECT_EQ(c.drive, drive);

    // Drive is 15 times the level, with the level held at 0.1 or more: 0, -4 and the subnormal all
    // give 1.5. NaN counts as a level of 0.5 and gives 7.5, while 2 gives 30.
    const struct { float level; double drive; } rows[] = {{0, 1.5}, {-4, 1.5}, {1e-40f, 1.5}, {NAN, 7.5}, {2, 30}};
    for (const auto& row : rows)
    {
        ovxcHarmonicConvergerRecord levelled = r;
        levelled.level = row.level;
        c.configure(44100, levelled);
        EXPECT_NEAR(double(c.drive), row.drive, 1e-6) << row.level;
        EXPECT_NEAR(double(c.inverseDrive), 1 / row.drive, 1e-6);
    }

    ovxcHarmonicConvergerRecord odd = r;
    odd.frequency = 30000;
    odd.q = 0.01f;
    odd.gainDb = ovxSilenceDb;
    c.configure(44100, odd);
    // The corner is held at 0.49 of the sample rate, 0.49 x 44100 = 21609, which keeps it below
    // half the rate; a Q of 0.01 is raised to 0.05.
    EXPECT_NEAR(double(c.lowPass.frequency), 21609, 0.01);
    EXPECT_NEAR(double(c.lowPass.q), 0.05, 1e-7);
    // The silence level has to give exactly 0, not just a very small gain.
    EXPECT_EQ(double(c.gain), 0.0);
    EXPECT_EQ(odd.frequency, 30000.0f);  // the record is not changed
}

} // namespace
