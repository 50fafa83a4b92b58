// The simulator's AC export as the reader takes it: curves per run of data lines named after the
// file and its steps, and every line that is not a point either a header or skipped and counted.

#include "ovxSpiceExport.h"

#include "ovxCommaLocale.h"

#include <gtest/gtest.h>
#include <wx/file.h>
#include <wx/filename.h>

#include <string>

namespace
{
// Builds one data line in the export's form, a tab before the bracketed pair, and ends it with a
// newline so that calls can be joined. The phase is only the negated level: point(100, -1) gives
// 1.000000e+02, then -1.000000e+00dB and 1.000000e+00 with a single-byte degree sign.
std::string point(double frequency, double db)
{
    // Three %.6e fields of at most 14 characters each, the punctuation and the terminator come to
    // 51 bytes, so no line is cut short.
    char line[96];
    std::snprintf(line, sizeof line, "%.6e\t(%.6edB,%.6e\xb0)\n", frequency, db, -db);
    return line;
}

TEST(SpiceExport, OneCurveOfEveryPointNamedAfterTheFile)
{
    std::string text = "Freq.\tV(out)\n";
    // Counts from 1 because a line with a leading 0 is taken for a header, and a point at 0 Hz
    // would be lost.
    for (int i = 1; i <= 300; ++i)
        text += point(10.0 * i, -0.01 * i);
    const ovxSpiceExport e = ovxParseSpiceExport(text, "amp_test");
    ASSERT_EQ(e.curves.size(), 1u);
    EXPECT_EQ(e.curves[0].name, "amp_test");
    ASSERT_EQ(e.curves[0].frequencies.size(), 300u);
    ASSERT_EQ(e.curves[0].magnitudesDb.size(), 300u);
    EXPECT_DOUBLE_EQ(e.curves[0].frequencies[299], 3000.0);
    EXPECT_NEAR(e.curves[0].magnitudesDb[299], -3.0, 1e-9);
    EXPECT_EQ(e.skippedLines, 0);
}

// A host may run the plug-in in its user's locale: the export's points are read with '.' still.
TEST(SpiceExport, PointsAreReadWithTheirPointInALocaleOfADecimalComma)
{
    ovxCommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.problem();
    // Spelled out instead of built with point(), whose snprintf would itself write the locale's
    // decimal comma.
    const std::string text = "Freq.\tV(out)\n1.5e+01\t(-2.25e+00dB,1.0e+00\xb0)\n2.5e+01\t(-3.5e-01dB,0\xb0)\n";
    const ovxSpiceExport e = ovxParseSpiceExport(text, "comma");
    ASSERT_EQ(e.curves.size(), 1u);
    ASSERT_EQ(e.curves[0].frequencies.size(), 2u);
    // Compared exactly: a conversion that followed the locale would stop at the '.' and give 1
    // here, not 15.
    EXPECT_EQ(e.curves[0].frequencies[0], 15.0);
    EXPECT_EQ(e.curves[0].magnitudesDb[0], -2.25);
    EXPECT_EQ(e.curves[0].frequencies[1], 25.0);
    EXPECT_EQ(e.curves[0].magnitudesDb[1], -0.35);
    EXPECT_EQ(e.skippedLines, 0);
}

TEST(SpiceExport, StepsNameTheirCurvesAndABlankLineStartsAnother)
{
    // Mixes the three line endings \r\n, \r and \n. Since point() ends its own line, the lone
    // "\r\n" after the first point of Rload=8 is a blank line.
    const std::string text = "Freq.\tV(out)\r\n"
                             "Step Information: Rload=4 (Run: 1/3)\r\n" + point(100, -1) + point(200, -2) +
                             "Step Information: Rload=8  (Run: 2/3)\r" + point(100, -3) + "\r\n" + point(300, -4) +
                             "Step Information: Rload=16 Cb=1u (Run: 3/3)\n" + point(100, -5);
    const ovxSpiceExport e = ovxParseSpiceExport(text, "amp_test");
    ASSERT_EQ(e.curves.size(), 4u);
    EXPECT_EQ(e.curves[0].name, "amp_test (Rload=4)");
    EXPECT_EQ(e.curves[0].frequencies.size(), 2u);
    // The two spaces before "(Run" must not reach the name.
    EXPECT_EQ(e.curves[1].name, "amp_test (Rload=8)");
    // The blank line splits the run but not the step, so both halves carry the same name; the 300
    // Hz point opens the second.
    EXPECT_EQ(e.curves[2].name, "amp_test (Rload=8)");
    EXPECT_DOUBLE_EQ(e.curves[2].frequencies[0], 300.0);
    EXPECT_EQ(e.curves[3].name, "amp_test (Rload=16 Cb=1u)");
    EXPECT_EQ(e.skippedLines, 0);
}

TEST(SpiceExport, LinesThatAreNoPointAreSkippedAndCounted)
{
    const struct
    {
        const char* line;
        bool skipped;
    } cases[] = {
        {"1000\t(-3dB,45\xb0)", false},
        {"1000\t(-3 dB,45\xb0)", false},
        {"1000\t(garbage)", true},          // no magnitude
        {"1000\t(0.5,0.25)", true},         // Cartesian form: no dB
        {"1000\t-3dB", true},               // no parenthesis
        {"1e999\t(-3dB,0\xb0)", true},      // frequency beyond any number
        {"-50\t(-3dB,0\xb0)", true},        // a negative frequency
        {"nan\t(-3dB,0\xb0)", true},
        {"1000\t(5000dB,0\xb0)", true},     // no response is this loud
        {"1000\t(nandB,0\xb0)", true},
        {"0\t(-3dB,0\xb0)", false},         // a header, by its leading 0
        {"Freq.\tV(out)", false},           // a header
        {"", false},
    };
    for (const auto& c : cases)
    {
        const ovxSpiceExport e = ovxParseSpiceExport(std::string(c.line) + "\n", "f");
        EXPECT_EQ(e.skippedLines, c.skipped ? 1 : 0) << c.line;
        // Where no curve results the body does not run; a curve that does result must hold exactly
        // the one point.
        for (const auto& curve : e.curves)
            EXPECT_EQ(curve.frequencies.size(), 1u) << c.line;
    }
    // Skipped lines do not break a curve.
    const ovxSpiceExport e = ovxParseSpiceExport(point(10, 0) + "20\t(x)\n" + point(30, 1), "f");
    ASSERT_EQ(e.curves.size(), 1u);
    EXPECT_EQ(e.curves[0].frequencies.size(), 2u);
    EXPECT_EQ(e.skippedLines, 1);
}

TEST(SpiceExport, GarbageGivesNoCurveAndCurvesGrowPastAnyFixedSize)
{
    std::string garbage;
    // 7919 is odd, so its multiples modulo 256 pass through every byte value once per 256 steps,
    // NUL and both line-end characters included. The 4096 bytes are thus 16 equal rounds, the same
    // on each run.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xff);
    EXPECT_TRUE(ovxParseSpiceExport(garbage, "g").curves.empty());
    EXPECT_TRUE(ovxParseSpiceExport("", "g").curves.empty());

    std::string many;
    for (int i = 1; i <= 5000; ++i)
        many += point(i, 0.0);
    const ovxSpiceExport e = ovxParseSpiceExport(many, "m");
    ASSERT_EQ(e.curves.size(), 1u);
    EXPECT_EQ(e.curves[0].frequencies.size(), 5000u);
}

TEST(SpiceExport, TheFileIsReadWhenItCanBeAndNamesItsCurves)
{
    const wxString folder = wxFileName::CreateTempFileName("spice");
    // CreateTempFileName creates a file to reserve the name; it has to go before a folder can take
    // that name.
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString path = folder + "/amp_test.txt";
    {
        // The inner scope closes the file, so its contents are complete before the reader opens
        // it.
        wxFile out(path, wxFile::write);
        const std::string text = "Freq.\tV(out)\n" + point(100, -1);
        out.Write(text.data(), text.size());
    }
    const ovxSpiceExport e = ovxReadSpiceExport(path);
    ASSERT_EQ(e.curves.size(), 1u);
    // The curve takes the file's name without folder or extension.
    EXPECT_EQ(e.curves[0].name, "amp_test");
    EXPECT_FALSE(e.tooLarge);
    EXPECT_TRUE(ovxReadSpiceExport(folder + "/missing.txt").curves.empty());
    EXPECT_TRUE(ovxReadSpiceExport(folder).curves.empty()) << "a folder is no file";
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// A file beyond any simulator export (its first line a good point, the rest a hole the file system
// keeps sparse) is refused unread; one as large as allowed is read.
TEST(SpiceExport, AFileLargerThanTheLimitIsRefusedUnread)
{
    const wxString folder = wxFileName::CreateTempFileName("spice");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const struct
    {
        // The two lengths sit on either side of the limit, 67108864 and 67108865 bytes, so the
        // limit itself must still be accepted.
        const char* name;
        wxFileOffset length;
        bool refused;
    } cases[] = {
        {"limit.txt", static_cast<wxFileOffset>(kSpiceExportLargestBytes), false},
        {"beyond.txt", static_cast<wxFileOffset>(kSpiceExportLargestBytes) + 1, true},
    };
    for (const auto& c : cases)
    {
        const wxString path = folder + "/" + c.name;
        {
            wxFile out(path, wxFile::write);
            // point() already ends its line, so the added newline makes a blank one that closes
            // the curve ahead of the hole, which reads as zeros.
            const std::string text = point(100, -1) + "\n";
            out.Write(text.data(), text.size());
            // One byte written at length - 1 makes the file exactly that long without writing what
            // lies between.
            out.Seek(c.length - 1);
            out.Write("\n", 1);
        }
        // Checked first, since a file of another length would not test the limit at all.
        ASSERT_EQ(wxFileName::GetSize(path), wxULongLong(static_cast<unsigned long long>(c.length))) << c.name;
        const ovxSpiceExport e = ovxReadSpiceExport(path);
        // The flag tells a refusal from a file that merely holds no points, as both give no
        // curves.
        EXPECT_EQ(e.tooLarge, c.refused) << c.name;
        EXPECT_EQ(e.curves.size(), c.refused ? 0u : 1u) << c.name;
    }
    // The cases above follow the constant wherever it moves; this line pins its value to 64 MiB.
    EXPECT_EQ(kSpiceExportLargestBytes, 64u << 20);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
}  // namespace
