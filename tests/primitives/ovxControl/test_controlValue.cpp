// The value model of the control base: bounds given in either order, clamping, integer mode
// (locked or by Ctrl), inverted ranges, the float check, bound variables, defaults, the
// logarithmic warp and the common setters.
#include "controlTestSupport.h"
#include "ovxTraceCapture.h"

#include <cmath>
#include <limits>

namespace
{
::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

// Each test builds its own bare ovxControl on the stack, gives it bounds, stores a number through
// setValue and reads it back through the getters, the public fields or a bound variable. No mouse
// event or parent window takes part. GoogleTest makes a new fixture for each test, so a key held
// in one test cannot reach the next.
class ControlValue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED_DISPLAY();
    }
    // A control with both bounds set, in the order given.
    static void bounds(ovxControl& c, float first, float second, bool minFirst = true)
    {
        // The control knows only one bound after the first call, so putting a falling pair in
        // order has to work from whichever setter comes second. Both branches must therefore end
        // in the same state.
        if (minFirst)
        {
            c.setMin(first);
            c.setMax(second);
        }
        else
        {
            c.setMax(second);
            c.setMin(first);
        }
    }
    // Lives as long as the fixture and answers the control's key queries, so Ctrl counts as held
    // only after press(), whatever the real keyboard does.
    HeldKeys keys;
};

TEST_F(ControlValue, BoundsInEitherOrder)
{
    struct Case
    {
        const char* name;
        float min, max;
        bool minFirst;
        float expectedMin, expectedMax;
        bool inverted;
    };
    // A falling pair is stored in rising order and the flag remembers its direction: min 10 and
    // max 0 become minValue 0, maxValue 10, inverted true. Equal bounds have no direction and
    // count as not inverted.
    const Case cases[] = {
        {"rising, min first", 0, 10, true, 0, 10, false},
        {"rising, max first", 0, 10, false, 0, 10, false},
        {"falling, min first (fMin 10, fMax 0)", 10, 0, true, 0, 10, true},
        {"falling, max first", 10, 0, false, 0, 10, true},
        {"equal", 3, 3, true, 3, 3, false},
        {"negative falling", -1, -5, true, -5, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl control;
        bounds(control, c.min, c.max, c.minFirst);
        EXPECT_FLOAT_EQ(control.minValue, c.expectedMin);
        EXPECT_FLOAT_EQ(control.maxValue, c.expectedMax);
        EXPECT_EQ(control.inverted, c.inverted);
        EXPECT_TRUE(control.minSet && control.maxSet);
    }
}

TEST_F(ControlValue, ValueRuleTable)
{
    struct Case
    {
        const char* name;
        float min, max;
        bool integerLocked;
        bool ctrl;
        float set;
        // stored is the raw field, kept on the rising scale; logical is what getValue() returns,
        // turned back to the direction the bounds were given in. They differ only for inverted
        // controls.
        float stored, logical;
        int integer;
        // The position follows the stored value, not the logical one: an inverted 10..0 control
        // set to 2.5 stores 7.5 and reports 0.75.
        float normalized;
    };
    // Integer mode widens the range by one, so that with bounds 0..3 each of the four whole
    // numbers gets an equal quarter of the travel. Setting 5 clamps to 4, which still reads as the
    // whole number 3, and 2.7 lies at 2.7 / 4 = 0.675. In the row with bounds 0.5..3.5, rounding
    // 0.6 down would give 0, below the minimum, so the whole number is lifted to 1. Equal bounds
    // would divide by a zero range; the position is 0 instead.
    const Case cases[] = {
        {"inside", 0, 1, false, false, 0.25f, 0.25f, 0.25f, 0, 0.25f},
        {"above clamps", 0, 1, false, false, 3.0f, 1.0f, 1.0f, 1, 1.0f},
        {"below clamps", -2, 2, false, false, -9.0f, -2.0f, -2.0f, -2, 0.0f},
        {"integer lock: upper is max + 1", 0, 3, true, false, 5.0f, 4.0f, 4.0f, 3, 1.0f},
        {"Ctrl held: integer mode", 0, 3, false, true, 5.0f, 4.0f, 4.0f, 3, 1.0f},
        {"integer value rounded down", 0, 3, true, false, 2.7f, 2.7f, 2.7f, 2, 0.675f},
        {"inverted mirrors", 10, 0, false, false, 2.5f, 7.5f, 2.5f, 2, 0.75f},
        {"inverted and clamped", 10, 0, false, false, 12.0f, 0.0f, 10.0f, 10, 0.0f},
        {"minimum rounded up", 0.5f, 3.5f, false, false, 0.6f, 0.6f, 0.6f, 1, (0.6f - 0.5f) / 3.0f},
        {"equal bounds normalise to 0", 2, 2, false, false, 5.0f, 2.0f, 2.0f, 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl control;
        control.integerLocked = c.integerLocked;
        bounds(control, c.min, c.max);
        // Ctrl goes down before setValue because the clamp depends on it, and stays down during
        // the checks because the getters ask for it again.
        if (c.ctrl)
            keys.press(WXK_CONTROL);
        control.setValue(c.set);
        EXPECT_FLOAT_EQ(control.value, c.stored);
        EXPECT_NEAR(control.getValue(), c.logical, 1e-5);
        EXPECT_EQ(control.getIntValue(), c.integer);
        EXPECT_NEAR(control.getValueNormalized(), c.normalized, 1e-6);
        // The fixture's keys outlast the loop's control, so a key left down would put the
        // following rows in integer mode. Releasing a key that was not pressed does nothing.
        keys.release(WXK_CONTROL);
    }
}

TEST_F(ControlValue, IntegerModeWorkedExample)
{
    ovxControl control;
    control.integerLocked = true;
    bounds(control, 0, 3);
    control.setValue(5);
    EXPECT_FLOAT_EQ(control.value, 4.0f);
    EXPECT_EQ(control.getIntValue(), 3);
    EXPECT_FLOAT_EQ(control.getValueNormalized(), 1.0f);
    // Half of the widened range 0..4 is 2; the plain range 0..3 would give 1.5.
    EXPECT_FLOAT_EQ(control.denormalize(0.5f), 2.0f);
}

TEST_F(ControlValue, CtrlChangesTheRangeOnlyWhileHeld)
{
    ovxControl control;
    bounds(control, 0, 3);
    control.setValue(3);
    EXPECT_FLOAT_EQ(control.getValueNormalized(), 1.0f);
    keys.press(WXK_CONTROL);
    EXPECT_TRUE(control.isInteger());
    // The stored 3 has not changed, only the range it is measured against: 3 / (3 + 1) = 0.75.
    // Integer mode by Ctrl is asked for at each call, not remembered from setValue.
    EXPECT_FLOAT_EQ(control.getValueNormalized(), 0.75f);
    EXPECT_FLOAT_EQ(control.denormalize(1.0f), 4.0f);
    keys.release(WXK_CONTROL);
    EXPECT_FALSE(control.isInteger());
    EXPECT_FLOAT_EQ(control.denormalize(1.0f), 3.0f);
}

TEST_F(ControlValue, AValueSetInIntegerModeIsReadWithinTheBoundsOnceCtrlIsLetGo)
{
    // With Ctrl held the upper bound is maxValue + 1 and the value may be stored up there; let go,
    // what the control reports (to the engine, to the face) lies within the bounds it has then.
    struct Case
    {
        const char* name;
        float min, max;   // as a skin gives them
        float set;   // with Ctrl held
        float logical, normalized;   // after Ctrl is let go
    };
    // With Ctrl held the first row's upper bound is 11, so 10.7 is stored; afterwards it reads as
    // 10 at position 1. In the falling rows the logical bottom is the stored top, hence logical 0
    // at position 1. In the tiny ranges 1e-40 + 1 rounds to 1 in single precision, so a value near
    // 1 is accepted and then lies far above the real maximum.
    const Case cases[] = {
        {"rising, set above the top", 0, 10, 10.7f, 10.0f, 1.0f},
        {"falling, set at the bottom", 10, 0, -0.5f, 0.0f, 1.0f},
        {"rising over a tiny range", 0, 1e-40f, 0.99999f, 1e-40f, 1.0f},
        {"falling over a tiny range", 1e-40f, 0, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl control;
        bounds(control, c.min, c.max);
        keys.press(WXK_CONTROL);
        control.setValue(c.set);
        // Must come before the getters: the value was stored under the wider range and is now read
        // under the narrow one.
        keys.release(WXK_CONTROL);
        EXPECT_FLOAT_EQ(control.getValue(), c.logical);
        EXPECT_FLOAT_EQ(control.getValueNormalized(), c.normalized);
    }
}

TEST_F(ControlValue, BeforeBothBoundsAValueIsStoredAsItIs)
{
    ovxControl control;
    float bound = -1.0f;
    control.bindFloat(&bound);
    // The default bounds 0..1 would clamp this to 1; they do not apply until both setMin and
    // setMax have been called.
    control.setValue(7.0f);
    EXPECT_FLOAT_EQ(control.value, 7.0f);
    EXPECT_FLOAT_EQ(bound, -1.0f);   // nothing written
    control.setMin(0.0f);
    control.setValue(9.0f);
    EXPECT_FLOAT_EQ(control.value, 9.0f);
    EXPECT_FLOAT_EQ(bound, -1.0f);
}

TEST_F(ControlValue, FloatCheck)
{
    struct Case
    {
        float in;
        float stored;
        const char* trace;
    };
    // Five times the smallest subnormal: not zero, yet far below the smallest normal float of
    // about 1.2e-38.
    const float denormal = std::numeric_limits<float>::denorm_min() * 5;
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, "Number was not finite"},
        {std::numeric_limits<float>::infinity(), 0.5f, "Number was not finite"},
        {-std::numeric_limits<float>::infinity(), 0.5f, "Number was not finite"},
        {denormal, 0.0f, "Number was denormal"},
        {-denormal, 0.0f, "Number was denormal"},
        {0.0f, 0.0f, nullptr},
        {0.75f, 0.75f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        ovxControl control;
        bounds(control, 0, 1);
        // Written straight to the field, past the setter. No row expects 0.3, so a setter that
        // merely refused a bad number and kept the old value would fail.
        control.value = 0.3f;
        ovxTraceCapture log;
        control.setValue(c.in);
        EXPECT_FLOAT_EQ(control.value, c.stored);
        if (c.trace)
            EXPECT_EQ(log.count(c.trace), 1);
        else
        {
            EXPECT_EQ(log.count("Number was"), 0);
        }
    }
    // Not finite, then clamped: bounds 2..5 store 2.
    ovxControl clamped;
    bounds(clamped, 2, 5);
    // The replacement is a fixed 0.5 whatever the bounds, not their middle, which would be 3.5
    // here. It is clamped like any other value and ends at the lower bound.
    clamped.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(clamped.value, 2.0f);
}

TEST_F(ControlValue, BoundVariablesReceiveTheResult)
{
    ovxControl control;
    float first = 0, second = 0;
    std::int32_t whole = 0;
    control.bindFloat(&first);
    control.bindFloat2(&second);
    control.bindInt(&whole);
    bounds(control, -5, 5);
    control.setValue(-2.7f);
    EXPECT_FLOAT_EQ(first, -2.7f);
    EXPECT_FLOAT_EQ(second, -2.7f);
    // Rounding down would give -3 here.
    EXPECT_EQ(whole, -2);   // truncated toward zero
    control.setValue(-2.7f);   // unchanged values are written again
    // Stands for other code changing the bound variable behind the control's back. A setter that
    // skipped equal values would leave the 0 in place.
    first = 0;
    control.setValue(-2.7f);
    EXPECT_FLOAT_EQ(first, -2.7f);
}

TEST_F(ControlValue, DefaultsAndReset)
{
    ovxControl control;
    bounds(control, 0, 10);
    control.setValue(4);
    // No default has been given yet, so the call reports false and leaves the value alone.
    EXPECT_FALSE(control.resetToDefault());
    EXPECT_FLOAT_EQ(control.value, 4.0f);
    control.setValueAndDefault(6);
    control.setValue(1);
    EXPECT_TRUE(control.resetToDefault());
    EXPECT_FLOAT_EQ(control.value, 6.0f);
    // The value comes first and the default second; the reset below then brings back 8, not 2.
    control.setValueWithDefault(2, 8);
    EXPECT_FLOAT_EQ(control.value, 2.0f);
    EXPECT_TRUE(control.resetToDefault());
    EXPECT_FLOAT_EQ(control.value, 8.0f);
}

TEST_F(ControlValue, LogarithmicWarp)
{
    ovxControl control;
    control.fLog = 2.0f;
    // The curve is ln(x (e^fLog - 1) + 1) / fLog, which keeps 0 and 1 in place and lifts what lies
    // between. For fLog 2 and x 0.5: ln(0.5 x 6.389 + 1) / 2 = 0.717.
    const float e2 = std::exp(2.0f);
    struct Case
    {
        float x, warped;
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {0.5f, std::log(0.5f * (e2 - 1.0f) + 1.0f) / 2.0f},
        {0.1f, std::log(0.1f * (e2 - 1.0f) + 1.0f) / 2.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(control.warpValue(c.x), c.warped, 1e-6) << c.x;
        // The inverse has to bring the warped position back to x.
        EXPECT_NEAR(control.unwarpPosition(c.warped), c.x, 1e-5) << c.x;
    }
    EXPECT_FLOAT_EQ(control.unwarpPosition(1.5f), 1.0f);   // limited while warping
    EXPECT_FLOAT_EQ(control.unwarpPosition(-0.5f), 0.0f);
    // Here -2 x 6.389 + 1 is about -11.8, which has no logarithm; the result is 0 instead of NaN.
    EXPECT_FLOAT_EQ(control.warpValue(-2.0f), 0.0f);      // below the logarithm's domain

    control.fLog = -1.0f;   // linear, without a limit
    EXPECT_FLOAT_EQ(control.warpValue(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(control.unwarpPosition(1.5f), 1.5f);
    // At zero strength the formula itself would be 0 / 0, so this needs the linear path as well.
    control.fLog = 0.0f;    // the warp's limit: linear
    EXPECT_FLOAT_EQ(control.warpValue(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(control.unwarpPosition(0.3f), 0.3f);
}

// Strengths whose growth e^fLog - 1 is no float (beyond about 88.7) or rounds to nothing (below
// about 6e-8) follow the same law: a strong warp tends to 1 + ln(x) / fLog, a faint one to a
// straight line; never an infinite or undefined position, a pointer at no angle.
TEST_F(ControlValue, LogarithmicWarpAtStrengthsBeyondSinglePrecision)
{
    struct Case
    {
        // warped belongs to x, and unwarped to position; the two pairs are separate checks, not a
        // round trip.
        float strength, x, warped, position, unwarped;
    };
    const float ln2 = std::log(2.0f);
    // e^100 is about 2.7e43, more than a float holds, so the growth cancels out: position 0.5
    // unwarps to e^(50 - 100) = e^-50 and 0.99 to e^-1. At x = 0 the law 1 + ln(x) / fLog would
    // run to minus infinity, so that end is expected to stay at 0. For the two faint strengths
    // e^fLog rounds to 1 in single precision and the growth would vanish; both directions return
    // their input.
    const Case cases[] = {
        {100.0f, 0.5f, 1.0f - ln2 / 100.0f, 0.5f, std::exp(-50.0f)},
        {100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {100.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {100.0f, 1e-20f, 1.0f + std::log(1e-20f) / 100.0f, 0.99f, std::exp(-1.0f)},
        {2147483648.0f, 0.5f, 1.0f - ln2 / 2147483648.0f, 0.999999f, 0.0f},
        {3.4e38f, 0.25f, 1.0f, 1.0f, 1.0f},
        {1e-9f, 0.3f, 0.3f, 0.7f, 0.7f},
        {1e-40f, 0.8f, 0.8f, 0.2f, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fLog " << c.strength << ", x " << c.x << ", position " << c.position);
        ovxControl control;
        control.fLog = c.strength;
        EXPECT_NEAR(control.warpValue(c.x), c.warped, 1e-6);
        // The tolerance is relative for large results, with a floor of 1e-6. A result such as
        // e^-50 is thus only checked to be practically 0.
        EXPECT_NEAR(control.unwarpPosition(c.position), c.unwarped, std::max(1e-6f, c.unwarped * 1e-5f));
        EXPECT_TRUE(std::isfinite(control.valueToAngle(c.x)));
    }
    ovxControl strong;
    strong.fLog = 100.0f;
    EXPECT_FLOAT_EQ(strong.warpValue(-2.0f), 0.0f);       // below the logarithm's domain, as before
    EXPECT_FLOAT_EQ(strong.unwarpPosition(1.5f), 1.0f);   // limited
    EXPECT_FLOAT_EQ(strong.unwarpPosition(-0.5f), 0.0f);
}

TEST_F(ControlValue, PointerAngle)
{
    ovxControl control;
    // The angle falls as the value rises: 3.926875 - 0.5 x 4.7122498 = 1.57075.
    EXPECT_NEAR(control.valueToAngle(0.5f), 1.57075f, 1e-5);
    EXPECT_NEAR(control.valueToAngle(0.0f), 3.926875f, 1e-6);
    EXPECT_NEAR(control.valueToAngle(1.0f), 3.926875f - 4.7122498f, 1e-6);
}

TEST_F(ControlValue, ExtremeBoundsGiveWholeNumbersWithoutOverflow)
{
    ovxControl control;
    bounds(control, -1e30f, 1e30f);
    // Within the bounds, so no clamp brings it down, yet far above what a 32-bit integer holds.
    // Converting such a float directly is undefined behaviour in C++, so the result has to be
    // limited first.
    control.setValue(5e29f);
    EXPECT_EQ(control.getIntValue(), 2147483647);
    control.setValue(-5e29f);
    // Written as a subtraction because 2147483648 alone does not fit an int, and the minus sign is
    // applied only after the literal.
    EXPECT_EQ(control.getIntValue(), -2147483647 - 1);
}

TEST_F(ControlValue, AnInvertedControlStoresItsMirrorWithinTheBounds)
{
    // The mirror of a value is computed through its position; whatever the rounding, what is
    // stored and handed to the bound variables lies within the bounds.
    struct Case
    {
        const char* name;
        float min, max;   // as a skin gives them: falling
        float set;
    };
    // In the first row -1e9 clamps to the logical bottom -10, whose mirror is the stored top 0.1.
    // Rebuilding 0.1 from -10 plus the full distance 10.1 can round to just above it, which is the
    // overshoot these pairs look for.
    const Case cases[] = {
        {"a tenth down to minus ten, set below", 0.1f, -10.0f, -1e9f},
        {"a tenth down to minus ten, set above", 0.1f, -10.0f, 1e9f},
        {"three tenths down to minus a hundred, set below", 0.3f, -100.0f, -1e9f},
        {"a tenth down to minus a hundred thousand, set below", 0.1f, -1e5f, -1e9f},
        {"far apart in size, set below", 1.36e20f, -5.70423e26f, -3e30f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl control;
        bounds(control, c.min, c.max);
        // Without the inversion the checks below would pass without reaching the mirror, so the
        // test stops here.
        ASSERT_TRUE(control.inverted);
        float engine = 0.0f;
        control.bindFloat(&engine);
        control.setValue(c.set);
        EXPECT_GE(control.value, control.minValue);
        EXPECT_LE(control.value, control.maxValue);
        // Exact equality on purpose: the bound variable must receive the value after its last
        // correction, not an earlier intermediate one.
        EXPECT_EQ(engine, control.value);
    }
}

TEST_F(ControlValue, BoundsFurtherApartThanTheLargestFloat)
{
    // A skin may give bounds whose distance no float holds; positions and values between them stay
    // numbers within them, the falling pair mirrored as any other.
    struct Case
    {
        const char* name;
        float min, max;   // as the skin gives them
        float set;
        float logical, normalized;
    };
    const float big = 3e38f;
    // The distance 6e38 overflows to infinity, and a plain division by it would give 0 or NaN. The
    // quarter row expects (-1.5e38 + 3e38) / 6e38 = 0.25. In the falling rows 1.5e38 is stored as
    // -1.5e38, hence the same 0.25. Infinity is first replaced by 0.5 and then mirrored to -0.5,
    // which is the middle at this scale.
    const Case cases[] = {
        {"rising, the middle", -big, big, 0.0f, 0.0f, 0.5f},
        {"rising, the top", -big, big, big, big, 1.0f},
        {"rising, a quarter", -big, big, -1.5e38f, -1.5e38f, 0.25f},
        {"falling, three quarters", big, -big, 1.5e38f, 1.5e38f, 0.25f},
        {"falling, the bottom", big, -big, -big, -big, 1.0f},
        {"falling, not a number: the checked 0.5", big, -big, std::numeric_limits<float>::infinity(), 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ovxControl control;
        bounds(control, c.min, c.max);
        float engine = 0.0f;
        control.bindFloat(&engine);
        control.setValue(c.set);
        EXPECT_TRUE(std::isfinite(control.value));
        EXPECT_EQ(engine, control.value);
        // Scaled to the bounds: neighbouring floats near 3e38 are about 2e31 apart, so a small
        // fixed tolerance would demand an exact match.
        EXPECT_NEAR(control.getValue(), c.logical, 1e-6 * big);
        EXPECT_NEAR(control.getValueNormalized(), c.normalized, 1e-6);
        EXPECT_GE(control.getValue(), -big);
        EXPECT_LE(control.getValue(), big);
    }
}

TEST_F(ControlValue, CommonSetters)
{
    struct Case
    {
        const char* given;
        const char* stored;
    };
    // Exactly one trailing separator is removed, of either kind; a doubled one keeps its first.
    const Case folders[] = {
        {"skins/knobs/", "skins/knobs"},
        {"skins/knobs//", "skins/knobs/"},
        {"skins\\knobs\\", "skins\\knobs"},
        {"skins/knobs", "skins/knobs"},
    };
    for (const Case& c : folders)
    {
        ovxControl control;
        control.setBitmapPath(c.given);
        EXPECT_EQ(control.imageFolder, c.stored) << c.given;
    }

    struct Hsl
    {
        const char* text;
        float h, s, l;
    };
    // Up to three numbers are read from the left, and those not reached stay 0. Scanning ends at
    // the first piece that is no number, so "x 1 2" gives nothing even though numbers follow.
    // 1e999 does not fit a float and ends the scan in the same way.
    const Hsl texts[] = {
        {"0.1", 0.1f, 0, 0},
        {"0.1 -0.2 0.3", 0.1f, -0.2f, 0.3f},
        {"  .5   2", 0.5f, 2, 0},
        {"0.25abc 1", 0.25f, 0, 0},   // the scan stops where the text is no number
        {"x 1 2", 0, 0, 0},
        {"", 0, 0, 0},
        {"1e999 1 1", 0, 0, 0},
    };
    for (const Hsl& t : texts)
    {
        ovxControl control;
        control.setHslModifiers(t.text);
        EXPECT_FLOAT_EQ(control.hue, t.h) << t.text;
        EXPECT_FLOAT_EQ(control.saturation, t.s) << t.text;
        EXPECT_FLOAT_EQ(control.lightness, t.l) << t.text;
        EXPECT_FALSE(control.hslPending);
    }
}

TEST_F(ControlValue, ResetGivesEveryDefault)
{
    ovxControl control;
    EXPECT_FLOAT_EQ(control.minValue, 0.0f);
    EXPECT_FLOAT_EQ(control.maxValue, 1.0f);
    // Far outside the bounds 0..1: with this start value resetToDefault() refuses, as
    // DefaultsAndReset checks.
    EXPECT_FLOAT_EQ(control.defaultValue, 1e20f);
    EXPECT_EQ(control.type, -1);
    EXPECT_FLOAT_EQ(control.fLog, -1.0f);
    EXPECT_EQ(control.valueFormat, "%.02f %s");
    EXPECT_FLOAT_EQ(control.horizontalCentre, 50.0f);
    EXPECT_FLOAT_EQ(control.reliefContrast, 0.5f);
    EXPECT_EQ(control.releaseDelay, 500);
    EXPECT_TRUE(control.captureMouse);
    // A new control starts dirty, so its first compose is not skipped as already up to date.
    EXPECT_TRUE(control.dirty);
    EXPECT_TRUE(control.positionChanged);
    EXPECT_FALSE(control.imagesLoaded);
    EXPECT_NE(control.fontBunch, nullptr);
    EXPECT_EQ(control.timer, nullptr);
}
} // namespace
