// What the test command promises the tests it runs. tools/test.sh starts a display and a JACK
// server, checks that both answer and that ardour and sox run, and then sets OVX_TEST_PROMISES to
// the words "display", "jack", "ardour" and "sox"; a test that needs one of them and does not find it fails
// under that promise, so a run whose Xvfb or JACK died can never go green by skipping. Run by hand without the variable, such a
// test skips with its reason.
//
//   OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers");
//   OVX_NEED_DISPLAY();   // in a test or its fixture's SetUp, with the toolkit environment registered
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// Whether the test command promises `what` ("display", "jack"): a word of OVX_TEST_PROMISES.
inline bool ovxTestPromised(const char* what)
{
    const char* promises = std::getenv("OVX_TEST_PROMISES");
    if (!promises)
        return false;
    const std::size_t n = std::strlen(what);
    for (const char* p = promises; (p = std::strstr(p, what)) != nullptr; p += n)
    {
        const bool startsWord = p == promises || p[-1] == ' ' || p[-1] == ',';
        const bool endsWord = p[n] == '\0' || p[n] == ' ' || p[n] == ',';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Ends the test (or the fixture's SetUp) unless `have` holds: a failure when the test command
// promised `what`, a skip with `reason` otherwise.
#define OVX_NEED(have, what, reason)                                                                      \
    do                                                                                                    \
    {                                                                                                     \
        if (!(have))                                                                                      \
        {                                                                                                 \
            if (ovxTestPromised(what))                                                                    \
                GTEST_FAIL() << reason << ", though the test command promised \"" << what << "\""         \
                             << " (OVX_TEST_PROMISES)";                                                   \
            GTEST_SKIP() << reason;                                                                       \
        }                                                                                                 \
    } while (0)

// The toolkit application of ovxGuiTestEnvironment is running on a display: a failure where the
// test command promised a display, else a skip.
#define OVX_NEED_DISPLAY() OVX_NEED(ovxGuiTestEnvironment::ready(), "display", "no display the toolkit could start on")
