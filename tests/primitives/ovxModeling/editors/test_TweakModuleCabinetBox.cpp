// The cabinet size editor: metres in the record, inches on the sliders (2.56 cm to the inch), the
// sliders' ranges, the write-back on "Done" only (not on the close box or Escape), whole inches with
// Ctrl held, and the write inside the module's engine lock.

#include "tweakEditorTestSupport.h"

#include "TweakModuleCabinetBox.h"
#include "ovxSlider.h"
#include "ovxTraceCapture.h"
#include "speaker_model.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Runs the cabinet size dialog in its modal loop and compares the record before, during and after
// it. A test builds a record with cabinet(), binds it with setStruct(), optionally together with a
// module whose engine lock is to be taken, and acts on the dialog in the callback given to
// runModal(). The sliders work on copies in inches, and one inch counts as 0.0256 m, so 0.5 m
// appears as 19.53125. The record changes only when "Done" is pressed, and then all three sizes
// are written, including those a range has cut.
class CabinetBoxEditorTest : public TweakEditorTest
{
protected:
    // Takes height before width, while several tables below list width first; mixing them up goes
    // unnoticed in cases where both are equal.
    static cabinetBoxRecord cabinet(float height, float width, float depth)
    {
        cabinetBoxRecord r{};
        r.height = height;
        r.width = width;
        r.depth = depth;
        r.speakerCount = 2;
        // A recognisable pattern, so that a write running past the sizes leaves a visible change.
        std::memset(r.reserved, 0x5a, sizeof r.reserved);
        return r;
    }
    static bool sameBytes(const cabinetBoxRecord& a, const cabinetBoxRecord& b)
    {
        // Covers the reserved bytes as well as the named fields.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

// Equal, or one unit in the last place apart.
::testing::AssertionResult withinOneUlp(float expected, float actual)
{
    // Steps from the expected value to its nearest neighbour towards the actual one. A NaN fails
    // both comparisons and is reported as a failure.
    if (actual == expected || std::nextafter(expected, actual) == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is more than one ulp from " << expected;
}

TEST_F(CabinetBoxEditorTest, ShowsInchesAndDoneWritesTheSlidersBackInMetres)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        const char* what;
        float height, width, depth;            // metres in the record
        // The columns change order here: the record's values are height, width, depth, the
        // sliders' are width, height, depth. The defaults show it, with the height of 0.55 m
        // appearing second as 21.484375.
        float shownW, shownH, shownD;          // inches on the sliders
        float storedH, storedW, storedD;       // metres after "Done"
    };
    // An out-of-range size is replaced on "Done" even if its slider was never moved: 1.2 m is
    // 46.875 inches, held to 40 and stored as 1.024 m. Likewise 0.05 m is raised to 4 inches and
    // stored as 0.1024 m. A denormal height counts as 0, is raised to 8 inches and comes back as
    // 0.2048 m.
    const Case cases[] = {
        {"half a metre square", 0.5f, 0.5f, 0.3f, 19.53125f, 19.53125f, 11.71875f, 0.5f, 0.5f, 0.3f},
        {"the module's defaults", 0.55f, 0.4f, 0.22f, 15.625f, 21.484375f, 8.59375f, 0.55f, 0.4f, 0.22f},
        {"taller than the range", 1.2f, 0.5f, 0.3f, 19.53125f, 40.0f, 11.71875f, 1.024f, 0.5f, 0.3f},
        {"shallower than the range", 0.5f, 0.5f, 0.05f, 19.53125f, 19.53125f, 4.0f, 0.5f, 0.5f, 0.1024f},
        {"not numbers read as 0.5 m", kNan, kInf, -kInf, 19.53125f, 19.53125f, 19.53125f, 0.5f, 0.5f, 0.5f},
        {"a denormal reads as 0", kTiny, 0.5f, 0.3f, 19.53125f, 8.0f, 11.71875f, 0.2048f, 0.5f, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cabinetBoxRecord record = cabinet(c.height, c.width, c.depth);
        auto dialog = make<TweakModuleCabinetBox>("Cabinet dimensions");
        // Bound without a module, the dialog still writes the record on "Done".
        dialog->setStruct(&record, nullptr);
        const int result = runModal<TweakModuleCabinetBox>(*dialog, [&](TweakModuleCabinetBox& d) {
            EXPECT_FLOAT_EQ(d.widthSlider->getValue(), c.shownW);
            EXPECT_FLOAT_EQ(d.heightSlider->getValue(), c.shownH);
            EXPECT_FLOAT_EQ(d.depthSlider->getValue(), c.shownD);
            // The sliders hold their working copies to their ranges.
            EXPECT_EQ(d.widthInches, d.widthSlider->getValue());
            EXPECT_EQ(d.depthInches, d.depthSlider->getValue());
            // Nothing is written before "Done".
            EXPECT_TRUE(std::isnan(c.height) ? std::isnan(record.height) : record.height == c.height);
            press(d, TweakModuleCabinetBox::kDoneId);
        });
        EXPECT_EQ(result, 0);
        // The way from metres to inches and back is computed in floats and may cost the last bit,
        // so exact equality is not asked for.
        EXPECT_TRUE(withinOneUlp(c.storedH, record.height));
        EXPECT_TRUE(withinOneUlp(c.storedW, record.width));
        EXPECT_TRUE(withinOneUlp(c.storedD, record.depth));
        // The fields after the three sizes belong to other editors.
        EXPECT_EQ(record.speakerCount, 2);
        EXPECT_EQ(record.reserved[15], 0x5a);
    }
}

TEST_F(CabinetBoxEditorTest, LogsTheSizesBeforeAndAfterEditing)
{
    // Has to exist before setStruct(), which logs the first line; the second appears once the loop
    // has ended.
    ovxTraceCapture log;
    cabinetBoxRecord record = cabinet(0.5f, 0.5f, 0.3f);
    auto dialog = make<TweakModuleCabinetBox>("Cabinet dimensions");
    dialog->setStruct(&record, nullptr);
    EXPECT_TRUE(log.contains("Cabinet before editing: D 11.7 x H 19.5 x W 19.5"));
    runModal<TweakModuleCabinetBox>(*dialog, [&](TweakModuleCabinetBox& d) {
        d.widthSlider->setValue(30.0f);
        press(d, TweakModuleCabinetBox::kDoneId);
    });
    EXPECT_TRUE(log.contains("Cabinet after editing: D 11.7 x H 19.5 x W 30.0"));
}

TEST_F(CabinetBoxEditorTest, MovedSlidersAreWrittenOnDoneAndInWholeInchesWhileCtrlIsHeld)
{
    struct Case
    {
        bool ctrl;
        float width, height, depth;            // inches set on the sliders
        float storedW, storedH, storedD;       // metres after "Done"
    };
    // Ctrl drops the fraction and does not round: 30.7 becomes 30 inches, or 0.768 m, and 19.53125
    // becomes 19, or 0.4864 m. The depth of 11.71875 becomes 11 inches, or 0.2816 m.
    const Case cases[] = {
        {false, 30.0f, 12.5f, 4.0f, 0.768f, 0.32f, 0.1024f},
        {true, 30.7f, 19.53125f, 11.71875f, 0.768f, 0.4864f, 0.2816f},
        {true, 40.0f, 8.2f, 20.0f, 1.024f, 0.2048f, 0.512f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ctrl ? "Ctrl held" : "no key held");
        cabinetBoxRecord record = cabinet(0.5f, 0.5f, 0.3f);
        auto dialog = make<TweakModuleCabinetBox>("Cabinet dimensions");
        dialog->setStruct(&record, nullptr);
        runModal<TweakModuleCabinetBox>(*dialog, [&](TweakModuleCabinetBox& d) {
            d.widthSlider->setValue(c.width);
            d.heightSlider->setValue(c.height);
            d.depthSlider->setValue(c.depth);
            // Held only around the press, when the sliders already stand at their fractions, so
            // the cut to whole inches belongs to "Done" and not to moving a slider.
            holdCtrl(c.ctrl);
            press(d, TweakModuleCabinetBox::kDoneId);
            holdCtrl(false);
        });
        EXPECT_TRUE(withinOneUlp(c.storedW, record.width));
        EXPECT_TRUE(withinOneUlp(c.storedH, record.height));
        EXPECT_TRUE(withinOneUlp(c.storedD, record.depth));
    }
}

TEST_F(CabinetBoxEditorTest, TheCloseBoxAndEscapeLeaveTheRecordAsItWas)
{
    for (Closing how : {Closing::CloseBox, Closing::Escape})
    {
        SCOPED_TRACE(how == Closing::CloseBox ? "close box" : "Escape");
        cabinetBoxRecord record = cabinet(0.55f, 0.4f, 0.22f);
        const cabinetBoxRecord before = record;
        auto dialog = make<TweakModuleCabinetBox>("Cabinet dimensions");
        dialog->setStruct(&record, nullptr);
        const int result = runModal<TweakModuleCabinetBox>(*dialog, [&](TweakModuleCabinetBox& d) {
            // Both new values lie within the ranges and differ from the record's, 35 inches being
            // 0.896 m and 5 inches 0.128 m, so a write on closing could not go unnoticed.
            d.widthSlider->setValue(35.0f);
            d.depthSlider->setValue(5.0f);
            close(d, how, TweakModuleCabinetBox::kDoneId);
        });
        // Differs from the 0 that "Done" returns, so a caller can tell a cancelled edit from a
        // finished one.
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_TRUE(sameBytes(record, before));
    }
}

TEST_F(CabinetBoxEditorTest, WritesTheRecordInsideTheModulesEngineLock)
{
    cabinetBoxRecord record = cabinet(0.5f, 0.5f, 0.3f);
    LockWatchModule<cabinetBoxRecord> module(engine(), &record);
    auto dialog = make<TweakModuleCabinetBox>("Cabinet dimensions");
    dialog->setStruct(&record, &module);
    // Cleared after binding, so that only the locks taken while the dialog runs are counted.
    module.atLock.clear();
    module.atUnlock.clear();
    runModal<TweakModuleCabinetBox>(*dialog, [&](TweakModuleCabinetBox& d) {
        d.widthSlider->setValue(30.0f);
        press(d, TweakModuleCabinetBox::kDoneId);
    });
    EXPECT_EQ(module.depth, 0);
    // Exactly one lock and one unlock: the three sizes go in together. The sizes are asserted
    // because the entries are indexed below.
    ASSERT_EQ(module.atLock.size(), 1u);
    ASSERT_EQ(module.atUnlock.size(), 1u);
    // The copy taken at the lock still has the old width and the one taken at the unlock has the
    // new, which places the write between the two.
    EXPECT_EQ(module.atLock[0].width, 0.5f);
    EXPECT_TRUE(withinOneUlp(0.768f, module.atUnlock[0].width));
    // Nothing may be written to the record after the lock has been released.
    EXPECT_TRUE(sameBytes(module.atUnlock[0], record));
}
}   // namespace
