// The rows the audio thread traces with the session log on: a block that writes one (a module that
// blows up, an input overload) opens no file and allocates nothing on the audio thread, and the row
// reaches the log from another thread, whole and in its place, with the audio thread's identity.

#include "ovxAllocGuard.h"
#include "ovxHTlog.h"
#include "ovxOpenCounter.h"
#include "ovxPlatformThreads.h"
#include "ovxTestModules.h"
#include "ovxTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <wx/log.h>

namespace
{
constexpr int kBlock = 256;
constexpr int kGainIndex = 0;  // catalogue positions of the test modules
constexpr int kBlowUpIndex = 5;

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The session log as the engine makes it when the user chose logging: tracing on, the log the
// active target; the previous target and the switch come back after.
class SessionLogOn
{
public:
    explicit SessionLogOn(const std::string& path) : m_path(path)
    {
        m_previousLevel = wxLog::GetLogLevel();
        m_wasOn = isTraceSwitchedOn();
        resetTraceStateForTests();
        setTraceActive(true);
        m_pLog = new ovxHTlog("zeVedevov", path);
        m_pPrevious = wxLog::SetActiveTarget(m_pLog);
    }
    ~SessionLogOn()
    {
        wxLog::SetActiveTarget(m_pPrevious);
        delete m_pLog;
        setTraceActive(m_wasOn);
        wxLog::SetLogLevel(m_previousLevel);
    }
    std::string text() const { return readWholeFile(m_path); }
    // Waits up to ten seconds for the text to be in the file.
    bool waitFor(const std::string& needle) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text().find(needle) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    std::string m_path;
    ovxHTlog* m_pLog = nullptr;
    wxLog* m_pPrevious = nullptr;
    wxLogLevel m_previousLevel = 0;
    bool m_wasOn = false;
};

template <typename tENGINE>
class AudioThreadLogTest : public ::testing::Test
{
protected:
    ovxTestEngineHarness<tENGINE> h;
};

using Engines = ::testing::Types<ovxTestEngine<float, 0>, ovxTestEngine<double, 1>>;
TYPED_TEST_SUITE(AudioThreadLogTest, Engines);

// The title of a row the thread traced: "... Thrd: 0x<id> ...".
std::string threadMark(std::uint32_t id)
{
    char text[32];
    std::snprintf(text, sizeof text, "Thrd: 0x%08x", static_cast<unsigned>(id));
    return text;
}
}  // namespace

TYPED_TEST(AudioThreadLogTest, FaultRowsAreWrittenOffTheAudioThreadInTheirPlace)
{
    auto& h = this->h;
    using BlowUp = ovxTestBlowUpModule<typename TypeParam::Sample, TypeParam::QualityMode>;
    h.engine.setChannels(2);
    h.engine.prepareProcessing();
    h.engine.appendModule(kGainIndex);
    auto* blowUp = static_cast<BlowUp*>(h.engine.appendModule(kBlowUpIndex));
    h.engine.appendModule(kGainIndex);
    h.engine.finishRamps();
    const std::string path = std::string(h.installation.path().mb_str()) + "/Session.htm";
    SessionLogOn log(path);

    // Each step: what the module does and the host's input level in that block.
    const struct
    {
        ovxBlowUp how;
        float input;
        const char* row;  // the row the block writes, or null
    } steps[] = {
        {ovxBlowUp::behave, 0.25f, nullptr},
        {ovxBlowUp::behave, 0.25f, nullptr},
        {ovxBlowUp::huge, 0.25f, "A module's output is not finite or far above full scale (peak "},
        {ovxBlowUp::huge, 0.25f, "Module 2 of the chain (test_blowup) gave a non-finite or overloaded output"},
        {ovxBlowUp::behave, 0.25f, nullptr},
        {ovxBlowUp::behave, 0.25f, nullptr},
        {ovxBlowUp::behave, 200.0f, "Input overload (peak "},
        {ovxBlowUp::behave, 0.25f, nullptr},
    };
    struct Seen
    {
        long opens = 0;
        std::size_t allocations = 0;
    };
    std::vector<Seen> seen(std::size(steps));
    std::uint32_t audioThread = 0;
    std::thread audio([&] {
        audioThread = ovxGetCurrentThreadId();
        std::vector<float> l(kBlock), r(kBlock);
        float* io[2] = {l.data(), r.data()};
        for (std::size_t s = 0; s < std::size(steps); ++s)
        {
            std::fill(l.begin(), l.end(), steps[s].input);
            std::fill(r.begin(), r.end(), 0.25f);
            blowUp->mode = steps[s].how;
            // The engine's first block does its own first things: it plays before the watch.
            if (s == 0)
            {
                h.engine.processReplacing(io, io, kBlock);
                continue;
            }
            {
                ovxOpenCounter opens;
                ovxAllocGuard guard;
                h.engine.processReplacing(io, io, kBlock);
                seen[s].allocations = guard.allocations();
                seen[s].opens = opens.opens();
            }
            // The reset the block asked for, before the next block.
            if (steps[s].row != nullptr && s == 3)
                for (int i = 0; i < 10000 && h.engine.getFaultResetCount() < 1; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    audio.join();

    for (std::size_t s = 1; s < std::size(steps); ++s)
    {
        SCOPED_TRACE("block " + std::to_string(s) + (steps[s].row ? std::string(", row ") + steps[s].row : ""));
        EXPECT_EQ(seen[s].opens, 0) << "the audio thread opened the log file";
        EXPECT_EQ(seen[s].allocations, 0u) << "the audio thread allocated";
    }
    // Each row reaches the file from another thread, in the order written, as the audio thread
    // traced it: its thread in the row's title.
    ASSERT_TRUE(log.waitFor("Input overload (peak ")) << log.text();
    const std::string text = log.text();
    std::size_t at = 0;
    for (const auto& step : steps)
    {
        if (step.row == nullptr)
            continue;
        const std::size_t found = text.find(step.row, at);
        ASSERT_NE(found, std::string::npos) << step.row << " is not in its place in\n" << text;
        const std::size_t rowStart = text.rfind("<table border=\"0\"", found);
        ASSERT_NE(rowStart, std::string::npos);
        EXPECT_NE(text.substr(rowStart, found - rowStart).find(threadMark(audioThread)), std::string::npos)
            << "the row does not carry the audio thread: " << text.substr(rowStart, found - rowStart);
        at = found;
    }
    EXPECT_NE(text.find("Module 2 of the chain (test_blowup) was reset after a non-finite or overloaded output"),
              std::string::npos);
    EXPECT_LT(text.find("gave a non-finite or overloaded output"),
              text.find("was reset after a non-finite or overloaded output"))
        << "the reset's row before the row of the fault it answers";
}

TYPED_TEST(AudioThreadLogTest, AHostsAutomationOfEveryParameterInOneBlockKeepsItsRows)
{
    // A host that automates sample-accurately sends a value for each of the product's 37
    // parameters at every 64 frames of its 256-frame block, on its audio thread, and the machine
    // is too busy for the engine's fault thread to write any row meanwhile (the trace lock held
    // here): every row of those calls and of the block still reaches the log, none is dropped.
    constexpr int kProductParameters = 37;
    constexpr int kCalls = kProductParameters * (kBlock / 64);
    auto& h = this->h;
    h.engine.setChannels(2);
    h.engine.prepareProcessing();
    h.engine.appendModule(kGainIndex);
    h.engine.finishRamps();
    const int parameters = h.engine.getAutomatableParameterCount();
    ASSERT_GT(parameters, 0);
    const std::string path = std::string(h.installation.path().mb_str()) + "/Session.htm";
    SessionLogOn log(path);
    std::vector<float> l(kBlock, 0.25f), r(kBlock, 0.25f);
    float* io[2] = {l.data(), r.data()};
    std::thread([&] {
        const ovxAudioThreadRows audioRows;
        h.engine.processReplacing(io, io, kBlock);
    }).join();
    ASSERT_TRUE(log.waitFor("Our critical thread id is"));

    std::atomic<bool> played{false};
    ovxTraceLock().Enter();
    std::thread audio([&] {
        // As the plug-in's entries hold it for a host's calls on its audio thread.
        const ovxAudioThreadRows audioRows;
        for (int i = 0; i < kCalls; ++i)
            h.engine.setHostAutomationFloat_0_1(i % parameters, 0.25f + 0.5f * static_cast<float>(i) / kCalls);
        h.engine.processReplacing(io, io, kBlock);
        played = true;
    });
    for (int i = 0; i < 10000 && !played.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ovxTraceLock().Leave();
    audio.join();
    ASSERT_TRUE(played.load()) << "the audio thread waited on the trace lock";

    const auto count = [&](const std::string& needle) {
        const std::string text = log.text();
        std::size_t n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 10000 && count("Incoming automation.") < static_cast<std::size_t>(kCalls) &&
                    count("were dropped") == 0;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(count("Incoming automation."), static_cast<std::size_t>(kCalls));
    EXPECT_EQ(count("rows traced on the audio thread were dropped"), 0u) << "rows were dropped";
}
