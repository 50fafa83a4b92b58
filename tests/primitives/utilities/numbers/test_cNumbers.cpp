// Numbers in texts of a fixed form are read and written with '.' whatever the thread's locale.

#include "ovxCNumbers.h"
#include "ovxCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
TEST(CNumbers, ReadAndWrittenWithAPointInALocaleOfADecimalComma)
{
    ovxCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.problem();
    // The locale is in force: the C library's own calls read and write a comma now.
    char own[16];
    std::snprintf(own, sizeof own, "%.1f", 1.5);
    ASSERT_STREQ(own, "1,5");
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);

    const struct
    {
        const char* text;
        double value;
        int used;
    } reads[] = {
        {"1.5", 1.5, 3},
        {"  -2.25e3 dB", -2250.0, 9},
        {"+0.125", 0.125, 6},
        {"1,5", 1.0, 1},
        {"x", 0.0, 0},
        {"inf", INFINITY, 3},
    };
    for (const auto& r : reads)
    {
        char* end = nullptr;
        EXPECT_EQ(ovxStrtodC(r.text, &end), r.value) << r.text;
        EXPECT_EQ(end - r.text, r.used) << r.text;
        EXPECT_EQ(ovxStrtofC(r.text, &end), static_cast<float>(r.value)) << r.text;
        EXPECT_EQ(end - r.text, r.used) << r.text;
    }
    // strtof's own rounding, not strtod's narrowed: the two differ for this text.
    EXPECT_EQ(ovxStrtofC("1.00000005960464477539062500000000001", nullptr), 1.00000012f);

    EXPECT_EQ(ovxFormatC("%.04f", 0.12345), "0.1235");
    EXPECT_EQ(ovxFormatC("FILTER%d.setGainDB(%.3f);", 1, -1.5), "FILTER1.setGainDB(-1.500);");
    const wxString longer = ovxFormatC("%0300.1f", 2.5);
    EXPECT_EQ(longer.length(), 300u);
    EXPECT_TRUE(longer.EndsWith("02.5"));
    // The thread's locale is back as it was after each call.
    std::snprintf(own, sizeof own, "%.1f", 1.5);
    EXPECT_STREQ(own, "1,5");
}

// What a user types is read with a '.', and where the thread's locale writes a decimal comma with
// that comma too; whichever reading takes more of the text wins, so neither "0.5" nor "0,5" is 0.
TEST(CNumbers, TypedNumbersTakeThePointAndTheDecimalCommaOfTheLocale)
{
    const struct
    {
        const char* text;
        double inC, inComma;
        int usedInC, usedInComma;
    } reads[] = {
        {"0.5", 0.5, 0.5, 3, 3},
        {"0,5", 0.0, 0.5, 1, 3},
        {" -0,25 turns", -0.0, -0.25, 3, 6},
        {"1.5e2", 150.0, 150.0, 5, 5},
        {"2", 2.0, 2.0, 1, 1},
        {",5", 0.0, 0.5, 0, 2},
        {"knob", 0.0, 0.0, 0, 0},
        {"1,000.5", 1.0, 1.0, 1, 5},
    };
    for (const auto& r : reads)
    {
        char* end = nullptr;
        EXPECT_EQ(ovxStrtodTyped(r.text, &end), r.inC) << r.text;
        EXPECT_EQ(end - r.text, r.usedInC) << r.text;
    }
    ovxCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.problem();
    for (const auto& r : reads)
    {
        char* end = nullptr;
        EXPECT_EQ(ovxStrtodTyped(r.text, &end), r.inComma) << r.text;
        EXPECT_EQ(end - r.text, r.usedInComma) << r.text;
    }
    EXPECT_EQ(ovxStrtodTyped("0,5", nullptr), 0.5);
}
}  // namespace
