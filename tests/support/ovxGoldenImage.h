// Golden images: a picture compared with a stored PNG, so that a change of look is seen at once
// and an optimisation can prove it changed no pixel.
//
//   EXPECT_TRUE(ovxMatchesGoldenImage("controls/slider_vertical_mid", control->backBuffer->toImage()));
//
// Files live in tests/golden/<name>.png (colour and alpha). Run a test with OVX_REGENERATE_GOLDEN=1
// to write its files anew (into the source tree); the test then passes and says which file it
// wrote. On a mismatch the picture that was made is written beside the build as
// golden-failures/<name>.png, to be looked at. The comment of each test says how its picture is
// made. Pictures with text may differ by a font version: give those a tolerance.
//
// Header-only: the including test executable defines OVX_TEST_SOURCE_DIR and OVX_TEST_BINARY_DIR
// (ovx_add_test does) and links the toolkit.
#pragma once

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>
#include <string>

struct ovxGoldenTolerance
{
    int channel = 0;         // largest difference of one byte that still counts as equal
    double fraction = 0.0;   // share of pixels that may differ by more
};

inline ::testing::AssertionResult ovxMatchesGoldenImage(const std::string& name, const wxImage& image,
                                                        ovxGoldenTolerance tolerance = {})
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!image.IsOk())
        return ::testing::AssertionFailure() << name << ": no picture to compare";
    const std::string path = std::string(OVX_TEST_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    wxImage withAlpha = image;
    if (!withAlpha.HasAlpha())
        withAlpha.InitAlpha();

    const char* regenerate = std::getenv("OVX_REGENERATE_GOLDEN");
    if (regenerate && *regenerate && std::string(regenerate) != "0")
    {
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        if (!withAlpha.SaveFile(path, wxBITMAP_TYPE_PNG))
            return ::testing::AssertionFailure() << "could not write " << path;
        std::printf("[ GOLDEN   ] wrote %s (%d x %d)\n", path.c_str(), withAlpha.GetWidth(), withAlpha.GetHeight());
        return ::testing::AssertionSuccess();
    }

    wxImage golden;
    if (!wxFileName::FileExists(path) || !golden.LoadFile(path, wxBITMAP_TYPE_PNG))
        return ::testing::AssertionFailure() << "no golden image " << path
                                             << " (run with OVX_REGENERATE_GOLDEN=1 to make it)";
    auto keepFailure = [&] {
        const std::string failed = std::string(OVX_TEST_BINARY_DIR) + "/golden-failures/" + name + ".png";
        wxFileName::Mkdir(wxFileName(failed).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        withAlpha.SaveFile(failed, wxBITMAP_TYPE_PNG);
        return failed;
    };
    if (golden.GetWidth() != withAlpha.GetWidth() || golden.GetHeight() != withAlpha.GetHeight())
        return ::testing::AssertionFailure() << name << ": golden is " << golden.GetWidth() << " x "
                                             << golden.GetHeight() << ", the picture " << withAlpha.GetWidth()
                                             << " x " << withAlpha.GetHeight() << " (kept as " << keepFailure()
                                             << ")";
    if (!golden.HasAlpha())
        golden.InitAlpha();
    const int pixels = golden.GetWidth() * golden.GetHeight();
    const unsigned char* a = golden.GetData();
    const unsigned char* b = withAlpha.GetData();
    const unsigned char* aa = golden.GetAlpha();
    const unsigned char* ba = withAlpha.GetAlpha();
    int differing = 0;
    int worst = 0;
    int worstAt = -1;
    for (int i = 0; i < pixels; ++i)
    {
        int d = std::abs(int(aa[i]) - int(ba[i]));
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a[3 * i + c]) - int(b[3 * i + c])));
        if (d > tolerance.channel)
            ++differing;
        if (d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }
    if (differing > tolerance.fraction * pixels)
        return ::testing::AssertionFailure() << name << ": " << differing << " of " << pixels
                                             << " pixels differ; the largest difference is " << worst << " at ("
                                             << worstAt % golden.GetWidth() << ", " << worstAt / golden.GetWidth()
                                             << ") (kept as " << keepFailure() << ")";
    return ::testing::AssertionSuccess();
}
