// The vendor-specific request that tells the plug-in it runs inside another format's wrapper: the
// module that hosts plug-ins leaves the catalogue, and host automation stops for every instance of
// the process, also those made before.

#include "ovxVstTestHost.h"

using namespace ovxvst;

TEST(VstWrapped, AutomationStopsForEveryInstance)
{
    Installation installation;
    PluginLibrary library;
    Instance first(library);
    Instance second(library);
    ASSERT_NE(first.effect, nullptr);
    ASSERT_NE(second.effect, nullptr);
    first.effect->setParameter(first.effect, 0, 0.6f);
    second.effect->setParameter(second.effect, 0, 0.6f);
    ASSERT_FLOAT_EQ(second.effect->getParameter(second.effect, 0), 0.6f);

    EXPECT_EQ(first.dispatch(effVendorSpecific, 0x19742009, 5), 0);
    EXPECT_EQ(installation.logCount("It is indicated that this VST is wrapped under the RTAS wrapper, hence we are RTAS"), 1u);

    for (Instance* plugin : {&first, &second})
    {
        plugin->effect->setParameter(plugin->effect, 0, 0.2f);
        EXPECT_EQ(plugin->effect->getParameter(plugin->effect, 0), 0.0f);
    }
    Instance later(library);
    later.effect->setParameter(later.effect, 1, 0.9f);
    EXPECT_EQ(later.effect->getParameter(later.effect, 1), 0.0f);
}
