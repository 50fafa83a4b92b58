// The tone-stack name table as the tone-stack editor walks it, and the host-automation flag.

#include "ovxToneStackNames.h"

#include <gtest/gtest.h>

#include <set>

TEST(ToneStackNames, RowsAreWalkedFromZeroUntilTheAccessorSaysNo)
{
    const struct
    {
        int index;
        int id;
        const char* name;
    } rows[] = {{0, 9, "No tonestack"}, {1, 0, "British"}, {20, 20, "Velkor Iron Vane (Crunch & Lead)"},
                {21, 22, "Velkor Iron Vane (Clean)"}, {29, 30, "Velkor Opaline 40"}};
    for (const auto& r : rows)
    {
        int id = -1;
        wxString name;
        ASSERT_TRUE(getToneStack(r.index, &id, &name)) << r.index;
        EXPECT_EQ(id, r.id) << r.index;
        EXPECT_EQ(name, wxString::FromUTF8(r.name)) << r.index;
    }
    // Outside the table: false, the outputs as they were.
    for (int index : {-1, 30, 1000})
    {
        int id = 77;
        wxString name = "kept";
        EXPECT_FALSE(getToneStack(index, &id, &name)) << index;
        EXPECT_EQ(id, 77);
        EXPECT_EQ(name, "kept");
    }
    // A walk as the editor's list fills: 30 rows, each circuit once, no type 21.
    std::set<int> ids;
    int id = 0;
    int count = 0;
    while (getToneStack(count, &id, nullptr))
    {
        ids.insert(id);
        ++count;
    }
    EXPECT_EQ(count, toneStackCount());
    EXPECT_EQ(count, 30);
    EXPECT_EQ(ids.size(), 30u);
    EXPECT_EQ(ids.count(21), 0u);
}

TEST(HostAutomationFlag, IsOneFlagForEveryone)
{
    EXPECT_TRUE(isHostAutomationAllowed());
    setHostAutomationAllowed(false);
    EXPECT_FALSE(isHostAutomationAllowed());
    setHostAutomationAllowed(true);
    EXPECT_TRUE(isHostAutomationAllowed());
}
