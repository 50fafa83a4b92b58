// The two power supply editors: the templates against the supplies' own default records (the last
// node by the stored node count, held to the eight nodes), the classic editor's capacitor and
// influence rules and its disabled sliders for the ideal supply, values kept on opening unless
// they are no number, and each editor opened from a module's board with the supply configured from
// the edited record afterwards.

#include "tweakEditorTestSupport.h"

#include "TweakModulePowerSupply.h"
#include "TweakModulePowerSupply35.h"

#include <wx/choice.h>

#include <limits>

namespace
{
using PowerSupplyEditorTest = TweakEditorTest;

// Choosing a template writes the record at once, with no need to leave the dialog, so the checks
// follow directly on choose.
TEST_F(PowerSupplyEditorTest, ClassicTemplatesWriteTheSuppliesDefaultsAndKeepThem)
{
    const struct
    {
        int index;
        float drain, charge;
        bool enabled;
    } cases[] = {
        {0, 0.0f, 1.0f, false},          {1, 0.025f, 0.0002f, true}, {2, 0.01f, 0.0002f, true},
        {3, 0.04f, 0.0008f, true},       {4, 0.02f, 0.0008f, true},  {5, 0.001f, 0.0008f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        ovxcPowerSupplyRecord record{};
        // The starting values differ from what the templates write, so a field left alone would
        // show: the capacitor must go from 22 to 15 and the influence from 0.7 to 0.1.
        record.supplyType = 2;
        record.tapCapacitance = 22.0f;
        record.influenceSet = 2006;
        record.influence = 0.7f;
        auto dialog = make<TweakModulePowerSupply>("Power supply");
        dialog->set(&record);
        choose(dialog->templateChoice, c.index);
        EXPECT_EQ(record.supplyType, c.index);
        EXPECT_EQ(record.reserved4, 0);
        // "Transparent" drains less than the slider reaches: the record keeps what the template says.
        EXPECT_EQ(record.drainTimeConstant, c.drain);
        EXPECT_EQ(record.chargeSpeed, c.charge);
        EXPECT_EQ(record.tapCapacitance, 15.0f);
        EXPECT_EQ(record.influenceSet, 2006);
        EXPECT_EQ(record.influence, 0.1f);
        EXPECT_EQ(dialog->templateChoice->GetSelection(), c.index);
        // Only template 0 greys these four sliders. The cases run through a fresh dialog each, so
        // the enabled state comes from the template just chosen.
        for (ovxSlider* s : {dialog->drainSlider, dialog->chargeSpeedSlider, dialog->filterTapSlider,
                             dialog->influenceSlider})
            EXPECT_EQ(s->IsEnabled(), c.enabled);
    }
}

TEST_F(PowerSupplyEditorTest, ClassicOpeningRepairsTheCapacitorAndTheInfluence)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // A capacitor from 1 up to but not including 30 is kept and the rest becomes 15. NaN fails
    // both comparisons in the expectation below and so lands on 15 too.
    for (float capacitor : {0.5f, 0.0f, std::numeric_limits<float>::infinity(), kNan, 1.0f, 29.0f})
    {
        SCOPED_TRACE(capacitor);
        ovxcPowerSupplyRecord record{};
        ovxcPowerSupply<float, 0>::setDefaultRecord(1, &record);
        record.tapCapacitance = capacitor;
        // With this word at 0 the stored influence does not count: opening replaces 0.9 by 0.25
        // and sets the word to 2006. In the template test above it is already 2006.
        record.influenceSet = 0;
        record.influence = 0.9f;
        auto dialog = make<TweakModulePowerSupply>("Power supply");
        dialog->set(&record);
        EXPECT_EQ(record.tapCapacitance, capacitor >= 1.0f && capacitor < 30.0f ? capacitor : 15.0f);
        EXPECT_EQ(record.influenceSet, 2006);
        EXPECT_EQ(record.influence, 0.25f);
        // A drain the slider cannot reach is shown at its end and kept.
        record.drainTimeConstant = 0.001f;
        // Handing the same record over again must refresh the sliders without writing the clamped
        // 0.005 back over 0.001.
        dialog->set(&record);
        EXPECT_EQ(dialog->drainSlider->getValue(), 0.005f);
        EXPECT_EQ(record.drainTimeConstant, 0.001f);
    }
}

// The template writes all eight nodes and gives one of them the last amount. That node is the
// stored count held to 1 to 8, minus one: 4 gives node 3, 0 gives node 0 and 40 gives node 7.
TEST_F(PowerSupplyEditorTest, Tube35TemplatesFollowTheNodeCount)
{
    const struct
    {
        const char* what;
        int index;
        std::int32_t nodes;
        int lastNode;  // the node whose amount the template lowers
        float amount, lastAmount, speed0, speeds, consumptionSpeed, consumption;
    } cases[] = {
        {"tube sagging, 4 nodes", 1, 4, 3, 0.95f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
        {"tube sagging, 3 nodes", 1, 3, 2, 0.95f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
        {"transparent is tube sagging", 5, 4, 3, 0.95f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
        {"ideal", 0, 4, 3, 0.0f, 0.0f, 80.0f, 0.5f, 1.0f, 0.0f},
        {"tube stiff", 2, 4, 3, 0.75f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
        {"diode sagging", 3, 4, 3, 0.25f, 0.125f, 80.0f, 0.5f, 0.5f, 0.25f},
        {"diode stiff", 4, 4, 3, 0.25f, 0.125f, 80.0f, 0.25f, 0.5f, 0.125f},
        {"a stored count of 0 lowers node 0", 1, 0, 0, 0.95f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
        {"a stored count of 40 lowers node 7", 1, 40, 7, 0.95f, 0.25f, 80.0f, 0.5f, 1.0f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxcPowerSupply35Record record{};
        record.nodeCount = c.nodes;
        auto dialog = make<TweakModulePowerSupply35>("Power supply");
        dialog->set(&record);
        // Opening does not match the record against the templates, so nothing is selected until
        // the user picks one.
        EXPECT_EQ(dialog->templateChoice->GetSelection(), wxNOT_FOUND);
        choose(dialog->templateChoice, c.index);
        // The count is held to the nodes only for finding the last one; the record keeps even 0 or
        // 40.
        EXPECT_EQ(int(record.nodeCount), c.nodes) << "the count is the module's";
        EXPECT_EQ(float(record.consumptionSpeed), c.consumptionSpeed);
        EXPECT_EQ(float(record.consumption), c.consumption);
        EXPECT_EQ(float(record.nodeSpeed[0]), c.speed0);
        // Looks at nodes beyond the stored count as well, since the template fills those too. Node
        // 0 has a speed of its own, checked above.
        for (int k = 0; k < 8; ++k)
        {
            if (k > 0)
            {
                EXPECT_EQ(float(record.nodeSpeed[k]), c.speeds) << k;
            }
            EXPECT_EQ(float(record.nodeCoeff[k]), k == c.lastNode ? c.lastAmount : c.amount) << k;
        }
        // This slider stands for node 3 whatever the count, so it shows 0.25 with 4 nodes but 0.95
        // with 3, where node 2 is the last.
        EXPECT_EQ(dialog->preampEarlySlider->getValue(), float(record.nodeCoeff[3]));
    }
}

TEST_F(PowerSupplyEditorTest, Tube35OpeningKeepsNumbersAndRepairsTheRest)
{
    ovxcPowerSupply35Record record{};
    ovxcPowerSupply35<float, 0>::setDefaultRecord(1, record, 4);
    // Beyond the slider's end of 10 but still a number, so it is shown as 10 and kept as 20. The
    // infinity and the NaN below are replaced by 0.5.
    record.consumptionSpeed = 20.0f;
    record.nodeSpeed[0] = std::numeric_limits<float>::infinity();
    record.nodeCoeff[1] = std::numeric_limits<float>::quiet_NaN();
    auto dialog = make<TweakModulePowerSupply35>("Power supply");
    dialog->set(&record);
    EXPECT_EQ(dialog->consumptionSpeedSlider->getValue(), 10.0f);
    EXPECT_EQ(float(record.consumptionSpeed), 20.0f);
    EXPECT_EQ(float(record.nodeSpeed[0]), 0.5f);
    EXPECT_EQ(float(record.nodeCoeff[1]), 0.5f);
    // Moving the slider is what finally replaces the kept 20.
    moveSlider(dialog->consumptionSpeedSlider, 4.0f);
    EXPECT_EQ(float(record.consumptionSpeed), 4.0f);
}

TEST_F(PowerSupplyEditorTest, EditsOnAModulesBoardReachItsSupplies)
{
    ovxModulePanel* panel = insertPartsPanel();
    auto* module = partsOf(panel);
    ASSERT_NE(module, nullptr);
    module->prepare();
    auto board = boardOf(panel);
    // Taken after prepare, so that the comparison at the end sees the effect of the edit and not
    // that of the first configuration.
    const float drainBefore = module->supply.m_drain;
    openPage<TweakModulePowerSupply>(*board, pageOf(*board, OVX_TWEAK_POWER_SUPPLY), [&](TweakModulePowerSupply& e) {
        moveSlider(e.drainSlider, 0.3f);
        EXPECT_EQ(module->supplyRecord.drainTimeConstant, 0.3f);
        press(e, TweakModulePowerSupply::kApplyId);
    });
    // The running supply's drain is derived from the record, so the test asks only that it
    // changed; the supply's own record must hold the exact 0.3.
    EXPECT_NE(module->supply.m_drain, drainBefore);
    EXPECT_EQ(module->supply.m_record.drainTimeConstant, 0.3f);

    openPage<TweakModulePowerSupply35>(*board, pageOf(*board, OVX_TWEAK_POWER_SUPPLY35),
                                       [&](TweakModulePowerSupply35& e) {
                                           moveSlider(e.phaseInverterSlider, 0.4f);
                                           press(e, TweakModulePowerSupply35::kDoneId);
                                       });
    // The phase inverter slider edits node 1. The value is checked in the module's record and then
    // in the supply configured from it.
    EXPECT_EQ(float(module->supply35Record.nodeCoeff[1]), 0.4f);
    EXPECT_EQ(module->supply35.m_nodeCoeff[1], 0.4f);
}
}  // namespace
