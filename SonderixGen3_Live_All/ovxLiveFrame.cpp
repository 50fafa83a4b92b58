/*
 * Free functions behind the main frame: the caller passes in the engine, the audio and MIDI
 * objects or the frame itself. The systems check traces what it sees and also returns it, while
 * saving snapshots first has the engine time its modules and then asks the folder function where
 * the credits belong. The check's number table and its two volatile results are the only variables
 * here that outlive a call, and they are shared by every run of the check.
 */
#include "ovxLiveFrame.h"

#include "Sn_miscNativeAccess.h"
#include "ovxBuildDate.h"
#include "ovxLiveAudio.h"
#include "ovxLiveMidi.h"
#include "ovxMessage.h"
#include "ovxSafeWrite.h"
#include "ovxTrace.h"
#include "ovxWindowPlace.h"

#include <portaudio.h>

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/time.h>
#include <wx/toplevel.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";

// Kept where the optimiser cannot see through them, so the timed loop stays.
volatile float g_systemsCheckError = 0.0f;
volatile float g_systemsCheckFraction = 0.0f;

bool writeText(const wxString& path, const wxString& text)
{
    // The named buffer keeps the converted text alive until the write returns, and its length
    // counts UTF-8 bytes, not characters.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return ovxWriteFileSafely(path, bytes.data(), bytes.length());
}
}  // namespace

std::vector<wxString> ovxHostSplashLines(Sn_miscNativeAccess* engine, bool logging)
{
    std::vector<wxString> lines = {
        engine->getWindowTitle(),
        "Build date: " + ovxBuildDateShort(),
        wxString::Format("Modelled and coded by Velkor Electronics, 2006-%d", wxDateTime::Now().GetYear()),
        " ",
        wxString(engine->isOversampling() ? "64 bit DSP" : "32 bit DSP") + " / x64 binary",
        " ",
        wxString::Format("Portaudio version: %d", Pa_GetVersion()),
        " ",
        engine->getContributorCredits(),
        engine->getLibraryCredits(),
        " ",
    };
    if (logging)
    {
        lines.push_back(_("Logging is turned on"));
        lines.push_back(" ");
    }
    return lines;
}

ovxSystemsCheckResult ovxRunSystemsCheck()
{
    ovxSystemsCheckResult result;
    const double finite = 36753.0;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Test of 32 bit finite. Value: %f wxFinite: %d", finite,
          std::isfinite(static_cast<float>(finite)) ? 1 : 0);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Test of 64 bit finite. Value: %f wxFinite: %d", finite,
          std::isfinite(finite) ? 1 : 0);
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Denormals dealt with in software.");

    // Volatile: each product is rounded and flushed by the hardware as the program runs, not
    // folded by the compiler.
    volatile float x = 1.0f;
    // Pass i leaves 0.09 to the power i + 1. Pass 36 gives about 2.0e-39, below the smallest
    // normal float of about 1.18e-38, so it is either kept as a denormal or flushed to 0.
    for (int i = 0; i < 100; ++i)
    {
        x = x * 0.09f;
        uint32_t bits;
        const float value = x;
        std::memcpy(&bits, &value, sizeof bits);
        trace(kSource, __LINE__, OVX_LOG_STATUS, "32 bit Denormal test, float: %.020g, uint word: 0x%08x.",
              static_cast<double>(value), bits);
        if (value == 0.0f)
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Reached zero after %d iterations.", i);
            result.floatZeroIteration = i;
        }
        // The exponent field is 0 for a denormal and for zero alike. With flushing, both
        // iterations are set on the same pass; without it the loop ends at the first denormal and
        // the zero iteration stays -1.
        if ((bits & 0x7F800000u) == 0)
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Reached 32 bit denormal after %d iteration.", i);
            result.floatDenormalIteration = i;
            break;
        }
    }
    volatile double y = 1.0;
    // Widening the float constant, instead of writing 0.09, gives both loops the same factor.
    const double m = static_cast<double>(0.09f);
    for (int i = 0; i < 500; ++i)
    {
        y = y * m;
        const double value = y;
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const auto low = static_cast<uint32_t>(bits);
        const auto high = static_cast<uint32_t>(bits >> 32);
        trace(kSource, __LINE__, OVX_LOG_STATUS, "64 bit Denormal test, double: %.020g, uint word: 0x%08x 0x%08x.", value,
              low, high);
        if (value == 0.0)
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Reached zero after %d iterations.", i);
            result.doubleZeroIteration = i;
        }
        // A double's exponent bits all lie in its high word, so the low word is not needed for
        // this test.
        if ((high & 0x7FF00000u) == 0)
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Reached 64 bit denormal after %d iteration.", i);
            result.doubleDenormalIteration = i;
            break;
        }
    }

    static float table[1024];
    for (int k = 0; k < 1024; ++k)
    {
        // Sizes run from 0 to about 56.9 and odd places are negative, so both signs go through the
        // floor step below.
        const float v = static_cast<float>(std::rand() % 1000) * 0.057f;
        table[k] = (k & 1) ? -v : v;
    }
    const long started = wxGetLocalTimeMillis().ToLong();
    float error = 0.0f;
    float fraction = 0.0f;
    for (int pass = 0; pass < 10240; ++pass)
        for (float v : table)
        {
            // The cast cuts towards zero, so a negative value needs one less to reach its floor:
            // -5.7 gives -5, then -6, which leaves a fraction of 0.3.
            int t = static_cast<int>(v);
            if (v < 0.0f)
                t -= 1;
            const auto c = static_cast<float>(t);
            fraction = v - c;
            error += std::fabs(c + fraction - v);
        }
    g_systemsCheckError = error;
    g_systemsCheckFraction = fraction;
    result.elapsedMs = wxGetLocalTimeMillis().ToLong() - started;
    result.errorSum = g_systemsCheckError;
    // The sum covers 10240 x 1024, about 10.5 million steps, so 100 means an average error near
    // 0.00001 a step.
    if (result.errorSum > 100.0f)
        ovxMessage(wxOK, "Algorithm error!");
    return result;
}

wxString ovxSnapshotsDocsFolder(const wxString& installationDir)
{
    wxString folder = installationDir;
    // "C:\Apps\Live" becomes "C:\Apps/docs/skins", but "C:\Apps\Live\" loses only its last
    // character and becomes "C:\Apps\Live/docs/skins". A name without a separator is kept whole.
    const size_t cut = folder.find_last_of("/\\");
    if (cut != wxString::npos)
        folder = folder.Left(cut);
    return folder + "/docs/skins";
}

void ovxSaveSnapshots(Sn_miscNativeAccess& holder, ovxLiveAudio& audio, ovxLiveMidi& midi,
                      const wxString& installationDir)
{
    // Each hold needs its release below: a return added between them would leave the watchdog and
    // the MIDI input held.
    audio.holdWatchdog(true);
    midi.holdInput(true);
    holder.measureModulePerformance();
    midi.holdInput(false);
    audio.holdWatchdog(false);
    const wxString folder = ovxSnapshotsDocsFolder(installationDir);
    // The folder is not created here; without it the modules have still been timed, but no credits
    // are written.
    if (!wxDirExists(folder))
        return;
    writeText(folder + "/credits.txt", holder.getContributorCredits());
    writeText(folder + "/library_credits.txt", holder.getLibraryCredits());
}

void ovxPlaceMainFrame(wxTopLevelWindow& frame)
{
    if (ovxCentreOnScreenInReach(frame))
    {
        const wxRect area = ovxWorkAreaOf(frame);
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Window of %d x %d on a screen of %d x %d: its top-left corner kept on it",
              frame.GetSize().x, frame.GetSize().y, area.width, area.height);
    }
}
