// The format wrapper: forwarding to the current engine, broadcasting to every engine, and the
// fixed answers of the operations it keeps to itself.

#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by the CountingEngines, which append to it as they are called, so one list shows the
// order of calls across engines. It is global and outlives a test, so the fixture's constructor
// empties it.
std::vector<std::string> g_calls;

// The overrides write a row such as "rt0.process64" and do not call the base class, so a test sees
// what the wrapper forwarded without real audio work.
template <typename tFLOAT, int tQUALITYMODE>
class CountingEngine : public ovxTestEngine<tFLOAT, tQUALITYMODE>
{
public:
    CountingEngine(ovxFormatWrapper* host, std::string name, bool prepareAnswer)
        : ovxTestEngine<tFLOAT, tQUALITYMODE>(host), m_name(std::move(name)), m_prepareAnswer(prepareAnswer)
    {
    }
    bool prepareProcessing() override
    {
        g_calls.push_back(m_name + ".prepare");
        return m_prepareAnswer;
    }
    void setChannels(int channels) override { g_calls.push_back(m_name + ".channels" + std::to_string(channels)); }
    void removeModuleFromStock(const char* name) override { g_calls.push_back(m_name + ".remove " + name); }
    void processReplacing(float**, float**, int frames) override
    {
        g_calls.push_back(m_name + ".process" + std::to_string(frames));
    }
    // Differs from the -1 that the wrapper gives, so a forwarded call would show up in the test of
    // the wrapper's own answers.
    int getCurrentBankID() override { return 12; }

private:
    std::string m_name;
    bool m_prepareAnswer;
};

struct WrapperFixture : ::testing::Test
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    WrapperFixture() { g_calls.clear(); }
};
}  // namespace

TEST_F(WrapperFixture, BroadcastVisitsEveryEngineInTableOrderAndStopsAtTheFirstRefusal)
{
    CountingEngine<float, 0> rt0(&wrapper, "rt0", true), rt1(&wrapper, "rt1", true);
    // The refusal sits in the middle of the visiting order, so rt1 behind it shows whether the
    // broadcast stopped.
    CountingEngine<double, 1> md0(&wrapper, "md0", false);
    wrapper.realtimeEngine(0) = &rt0;
    wrapper.realtimeEngine(1) = &rt1;
    wrapper.mixdownEngine(0) = &md0;

    wrapper.setChannels(2);
    // The order goes by index first: the realtime and then the mixdown engine of index 0, then
    // index 1.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rt0.channels2", "md0.channels2", "rt1.channels2"}));

    g_calls.clear();
    EXPECT_FALSE(wrapper.prepareProcessing());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rt0.prepare", "md0.prepare"}));

    g_calls.clear();
    wrapper.removeModuleFromStock("vsthost");
    // The removal returns nothing that could refuse, yet the list ends at md0: both engines of
    // index 0 are visited and rt1 at index 1 is not.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rt0.remove vsthost", "md0.remove vsthost"}));

    // The engines are locals and die before the fixture's wrapper, so the table must let go of
    // them first.
    wrapper.realtimeEngine(0) = wrapper.realtimeEngine(1) = nullptr;
    wrapper.mixdownEngine(0) = nullptr;
}

TEST_F(WrapperFixture, OneEnginePreparedOnceAndBlocksForwardedUnchanged)
{
    CountingEngine<float, 0> rt0(&wrapper, "rt0", true);
    wrapper.realtimeEngine(0) = &rt0;
    wrapper.selectEngine(0, 0);
    EXPECT_EQ(wrapper.getCurrentEngine(), &rt0);
    EXPECT_TRUE(wrapper.prepareProcessing());
    // Null buffers will do here because CountingEngine records the frame count and never touches
    // the samples.
    wrapper.processReplacing(nullptr, nullptr, 64);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rt0.prepare", "rt0.process64"}));
    EXPECT_STREQ(wrapper.getVendorName(), "Velkor Electronics");

    // No engine was entered at index 7: the selection then yields null and does not stay on rt0.
    wrapper.selectEngine(0, 7);
    EXPECT_EQ(wrapper.getCurrentEngine(), nullptr);
    wrapper.realtimeEngine(0) = nullptr;
}

TEST_F(WrapperFixture, OperationsTheWrapperAnswersItself)
{
    CountingEngine<float, 0> rt0(&wrapper, "rt0", true);
    wrapper.realtimeEngine(0) = &rt0;
    wrapper.selectEngine(0, 0);
    EXPECT_EQ(wrapper.getCurrentBankID(), -1);  // whatever the engine holds
    EXPECT_EQ(wrapper.getProgramTypeName(), wxString());
    EXPECT_TRUE(wrapper.getParamMap()->empty());
    EXPECT_EQ(wrapper.readIntOption(nullptr, "x", 5), -1);
    EXPECT_EQ(wrapper.getStockIndex("test_gain"), -1);
    EXPECT_EQ(wrapper.findModuleByName("test_gain"), nullptr);
    EXPECT_EQ(wrapper.saveProgramToBank("", 0, "", -1), 0);
    EXPECT_FALSE(wrapper.isOversampling());
    EXPECT_EQ(wrapper.getHostAutomationFloat_Now(0), 0.0f);
    EXPECT_EQ(wrapper.getHostName(), wxString("Live Host"));
    wrapper.realtimeEngine(0) = nullptr;
}
