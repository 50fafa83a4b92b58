// The generic filter editor on a record and its filters (both sample types): opening holds each
// record value to its slider's range, the edit flags disable and mark fields, the type list, every
// slider move and type choice goes into the record and every filter at once under the owner's
// engine lock (an off record's filters staying flat until it gets a type, another type starting
// them from silence), the sliders' scales, and the modal loop ended by "Done" or the close box.

#include "ovxEditorTestSupport.h"

#include "TweakModuleGenfilter.h"
#include "ovxLockProbe.h"
#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxTestSignals.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
// A module that only records its engine lock: how often it was taken, and what the owner wants to
// see at each lock and unlock.
class LockRecorder : public ovxEditorTestModule<float, 0>
{
public:
    LockRecorder() : ovxEditorTestModule<float, 0>(nullptr) {}
    void lockEngine() override
    {
        ++locks;
        locked = true;
        if (onLock)
            onLock();
    }
    void unlockEngine() override
    {
        if (onUnlock)
            onUnlock();
        locked = false;
    }
    // The chain's rate; 0 as in a module that no engine prepared.
    float getHostSampleRate() override { return hostRate; }
    int locks = 0;
    bool locked = false;
    float hostRate = 0.0f;
    std::function<void()> onLock, onUnlock;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kDenormal = 1e-42f;

ovxcFilterRecord makeRecord(float frequency, float gainDb, float q, float levelDb, int type)
{
    ovxcFilterRecord r;
    r.frequency = frequency;
    r.gainDb = gainDb;
    r.q = q;
    r.levelDb = levelDb;
    r.type = type;
    // The bytes the editor never touches.
    for (std::size_t i = 0; i < sizeof r.reserved; ++i)
        r.reserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    return r;
}

template <typename T>
class GenfilterEditorTest : public ovxEditorTest
{
protected:
    using Filter = ovxcGenfilter<T, std::is_same_v<T, double> ? 1 : 0>;

    void SetUp() override
    {
        ovxEditorTest::SetUp();
        record = makeRecord(1000.0f, 6.0f, 0.7f, -6.0f, OVX_FILTER_EQUALIZER);
        for (Filter& f : filters)
        {
            f.initEqualizer(T(48000), T(1000), T(6), T(0.7f));
            f.setLevelDb(T(-6));
        }
    }
    void TearDown() override
    {
        if (m_dialog)
            m_dialog->Destroy();
        m_dialog = nullptr;
        flush();
        ovxEditorTest::TearDown();
    }

    TweakModuleGenfilter* open(int count = 2, int flags = 0)
    {
        m_dialog = new TweakModuleGenfilter(editor(), wxID_ANY, "Tweak", wxDefaultPosition, TweakModuleGenfilter::kSize,
                                            TweakModuleGenfilter::kStyle);
        m_dialog->setEngineLock(&lock);
        m_dialog->set(&record, filters, count, flags);
        // Shown (not modal) for the mouse, as while its modal loop runs.
        m_dialog->Show();
        flush();
        return m_dialog;
    }

    // 2 s of noise at 0.3 through both filters at the rate, in steps of `step` seconds with
    // before(k) run ahead of the k-th, through the biquad or the first-order section: the peak from
    // `from` seconds on.
    double playNoise(double rate, double step, double from, bool biquad, const std::function<void(int)>& before)
    {
        const int frames = static_cast<int>(rate * step);
        ovxTestSignals::Noise noise(9);
        double peak = 0;
        for (int k = 0; k * step < 2.0; ++k)
        {
            before(k);
            for (int i = 0; i < frames; ++i)
            {
                const T x = T(0.3 * noise.next());
                for (int c = 0; c < 2; ++c)
                {
                    Filter& f = filters[c];
                    const T y = biquad ? f.processBiquad(x, c) : f.processFirstOrder(x, c);
                    if (k * step >= from)
                        peak = std::max(peak, std::fabs(double(y)));
                }
            }
        }
        return peak;
    }

    // The value a slider takes at the fraction p of its travel.
    static float valueAt(ovxSlider* s, float p) { return s->denormalize(s->unwarpPosition(p)); }

    // Each slider with the record field it edits, what the filters hold of it, the field at the
    // middle of the travel (and how far one pixel moves it there), and the slider's ends.
    struct SliderCase
    {
        const char* what;
        ovxSlider* TweakModuleGenfilter::*slider;
        float ovxcFilterRecord::*field;
        std::function<T(const Filter&)> designed;
        float middle, pixel;
        float low, high;
    };
    static std::vector<SliderCase> sliderCases()
    {
        return {
            {"frequency", &TweakModuleGenfilter::frequencySlider, &ovxcFilterRecord::frequency,
             [](const Filter& f) { return f.frequency; }, 949.5f, 0.05f, 1.0f, 20000.0f},
            {"band gain", &TweakModuleGenfilter::bandGainSlider, &ovxcFilterRecord::gainDb,
             [](const Filter& f) { return f.gainDb; }, 0.0f, 0.34f, -32.0f, 32.0f},
            {"Q", &TweakModuleGenfilter::qSlider, &ovxcFilterRecord::q, [](const Filter& f) { return f.q; }, 1.28f,
             0.005f, 0.1f, 10.0f},
            // The level as a factor: 0 dB is 1.
            {"overall gain", &TweakModuleGenfilter::overallGainSlider, &ovxcFilterRecord::levelDb,
             [](const Filter& f) { return T(8.656f * std::log(float(f.level))); }, 0.0f, 0.34f, -32.0f, 32.0f},
        };
    }

    void choose(int item)
    {
        m_dialog->typeChoice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, TweakModuleGenfilter::ID_FILTER_TYPE);
        event.SetInt(item);
        event.SetEventObject(m_dialog->typeChoice);
        m_dialog->typeChoice->GetEventHandler()->ProcessEvent(event);
    }

    ovxcFilterRecord record;
    Filter filters[2];
    LockRecorder lock;
    TweakModuleGenfilter* m_dialog = nullptr;
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GenfilterEditorTest, SampleTypes);

TYPED_TEST(GenfilterEditorTest, OpensOnTheRecordHeldToEachSlidersRange)
{
    struct Case
    {
        const char* what;
        ovxcFilterRecord in;
        float frequency, gainDb, q, levelDb;   // the record and the sliders afterwards
    };
    const Case cases[] = {
        {"within the ranges", makeRecord(1000, 6, 0.7f, -3, 1), 1000, 6, 0.7f, -3},
        {"above them", makeRecord(30000, 40, 20, 50, 1), 20000, 32, 10, 32},
        {"below them", makeRecord(0.5f, -40, 0.05f, -50, 1), 1, -32, 0.1f, -32},
        // Not a number and infinities read as 0.5, a denormal as 0, then held.
        {"not numbers", makeRecord(kNaN, kInf, kDenormal, -kInf, 1), 1, 0.5f, 0.1f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (this->m_dialog)
            this->m_dialog->Destroy();
        this->record = c.in;
        const auto designed = this->filters[0].frequency;
        const int locksBefore = this->lock.locks;
        TweakModuleGenfilter* d = this->open();
        EXPECT_EQ(this->record.frequency, c.frequency);
        EXPECT_EQ(this->record.gainDb, c.gainDb);
        EXPECT_FLOAT_EQ(this->record.q, c.q);
        EXPECT_EQ(this->record.levelDb, c.levelDb);
        EXPECT_EQ(d->frequencySlider->getValue(), c.frequency);
        EXPECT_EQ(d->bandGainSlider->getValue(), c.gainDb);
        EXPECT_FLOAT_EQ(d->qSlider->getValue(), c.q);
        EXPECT_EQ(d->overallGainSlider->getValue(), c.levelDb);
        EXPECT_EQ(std::memcmp(this->record.reserved, c.in.reserved, sizeof c.in.reserved), 0);
        // The held values are stored under the lock; the filters keep their design until a control moves.
        EXPECT_GT(this->lock.locks, locksBefore);
        EXPECT_EQ(this->filters[0].frequency, designed);
    }
}

TYPED_TEST(GenfilterEditorTest, FlagsDisableAndMarkTheirFields)
{
    struct Case
    {
        int flags;
        int type;
        bool enabled[5];   // type, frequency, band gain, Q, overall gain
        bool marked[5];
    };
    const Case cases[] = {
        {0, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        // The eight-band filter's bands: the gain is the panel's knob.
        {0x20002, 1, {1, 1, 0, 1, 1}, {0, 0, 1, 0, 0}},
        {0x16, 1, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}},
        {0x2000a, 1, {1, 1, 0, 1, 0}, {0, 0, 1, 0, 0}},
        {0x1F001F, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
        // A mark and a lock act independently.
        {0x40000, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 1, 0}},
        // Pass filters have no band gain.
        {0, OVX_FILTER_LOW_PASS, {1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}},
        {0, OVX_FILTER_HIGH_PASS, {1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}},
        // Other bits mean nothing.
        {int(0xFFE0FFE0u), 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", type " << c.type);
        if (this->m_dialog)
            this->m_dialog->Destroy();
        this->record = makeRecord(500, -7.5f, 2, 3, c.type);
        TweakModuleGenfilter* d = this->open(2, c.flags);
        const wxWindow* fields[5] = {d->typeChoice, d->frequencySlider, d->bandGainSlider, d->qSlider,
                                     d->overallGainSlider};
        const wxStaticText* marks[5] = {d->typeMark, d->frequencyMark, d->bandGainMark, d->qMark, d->overallGainMark};
        bool anyMark = false;
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(fields[i]->IsEnabled(), c.enabled[i]);
            // Each marked field gets its own asterisk in dark red.
            EXPECT_EQ(marks[i]->GetLabel(), c.marked[i] ? " *" : " ");
            if (c.marked[i])
            {
                EXPECT_EQ(marks[i]->GetForegroundColour(), wxColour(150, 0, 0));
            }
            anyMark = anyMark || c.marked[i];
        }
        // One footnote for any number of marks.
        EXPECT_EQ(d->footnoteText->GetLabel(), anyMark ? "* Through controller" : " ");
        if (anyMark)
        {
            EXPECT_EQ(d->footnoteText->GetForegroundColour(), wxColour(150, 0, 0));
        }
        // A disabled field still shows the record.
        EXPECT_EQ(d->bandGainSlider->getValue(), -7.5f);
        EXPECT_EQ(d->qSlider->getValue(), 2.0f);
    }
}

TYPED_TEST(GenfilterEditorTest, TypeListShowsTheRecordsTypeAndAppliesTheChosenOne)
{
    // Item = type - 1; off and the further shelf designs have no item.
    const int selections[] = {wxNOT_FOUND, 0, 1, 2, 3, 4, 5, 6, wxNOT_FOUND, wxNOT_FOUND, wxNOT_FOUND, wxNOT_FOUND};
    for (int type = 0; type < 12; ++type)
    {
        SCOPED_TRACE(type);
        if (this->m_dialog)
            this->m_dialog->Destroy();
        this->record.type = type;
        TweakModuleGenfilter* d = this->open();
        EXPECT_EQ(d->typeChoice->GetCount(), 7u);
        EXPECT_EQ(d->typeChoice->GetSelection(), selections[type]);
    }
    EXPECT_EQ(this->m_dialog->typeChoice->GetString(5), "Notch");

    // "Notch" for a centred high shelf: the record and both filters take it, under the lock.
    this->m_dialog->Destroy();
    this->record.type = OVX_FILTER_HIGH_SHELF_CENTRED;
    for (auto& f : this->filters)
        f.setType(OVX_FILTER_HIGH_SHELF_CENTRED);
    this->open();
    int typeAtLock = -1, typeAtUnlock = -1;
    this->lock.onLock = [&] { typeAtLock = this->filters[1].type; };
    this->lock.onUnlock = [&] { typeAtUnlock = this->filters[1].type; };
    this->choose(5);
    EXPECT_EQ(this->record.type, OVX_FILTER_NOTCH);
    EXPECT_EQ(this->filters[0].type, OVX_FILTER_NOTCH);
    EXPECT_EQ(this->filters[1].type, OVX_FILTER_NOTCH);
    EXPECT_EQ(typeAtLock, OVX_FILTER_HIGH_SHELF_CENTRED);
    EXPECT_EQ(typeAtUnlock, OVX_FILTER_NOTCH);
    this->lock.onLock = this->lock.onUnlock = nullptr;

    // The band gain follows the chosen type; a locked band gain stays disabled.
    for (int flags : {0, 0x2})
    {
        SCOPED_TRACE(flags);
        this->m_dialog->Destroy();
        this->record.type = OVX_FILTER_LOW_PASS;
        TweakModuleGenfilter* d = this->open(2, flags);
        EXPECT_FALSE(d->bandGainSlider->IsEnabled());
        this->choose(0);   // "Eq"
        EXPECT_EQ(d->bandGainSlider->IsEnabled(), flags == 0);
        EXPECT_EQ(this->filters[0].type, OVX_FILTER_EQUALIZER);
        this->choose(4);   // "High pass"
        EXPECT_FALSE(d->bandGainSlider->IsEnabled());
        EXPECT_EQ(this->record.type, OVX_FILTER_HIGH_PASS);
    }
}

TYPED_TEST(GenfilterEditorTest, EachSliderMoveGoesIntoTheRecordAndEveryFilterUnderTheLock)
{
    using T = TypeParam;
    const auto cases = TestFixture::sliderCases();
    TweakModuleGenfilter* d = this->open(2, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxSlider* s = d->*c.slider;
        const T before = c.designed(this->filters[1]);
        T atLock = -1, atUnlock = -1;
        this->lock.onLock = [&] { atLock = c.designed(this->filters[1]); };
        this->lock.onUnlock = [&] { atUnlock = c.designed(this->filters[1]); };
        const float p = this->dragSlider(s, 0.5f);
        this->lock.onLock = this->lock.onUnlock = nullptr;
        const float expected = this->valueAt(s, p);
        EXPECT_EQ(this->record.*c.field, expected);
        EXPECT_NEAR(expected, c.middle, c.pixel) << "at " << p << " of the travel";
        for (const auto& f : this->filters)
            EXPECT_NEAR(double(c.designed(f)), double(expected), 1e-4 * std::fabs(expected) + 1e-4);
        // The filter changed while the lock was held, not before or after.
        EXPECT_EQ(atLock, before);
        EXPECT_NEAR(double(atUnlock), double(expected), 1e-4 * std::fabs(expected) + 1e-4);
        EXPECT_FALSE(this->lock.locked);
    }
}

// Ctrl held, a slider's travel reaches a whole step past its top (its whole numbers' last step): a
// drag to either end with Ctrl down stores the slider's own end in the record and designs the
// filters there, as the other editors' sliders do, the slider showing that end, and a drag back
// inside stays where it was let go.
TYPED_TEST(GenfilterEditorTest, ACtrlHeldDragStopsAtEachSlidersEnds)
{
    const auto cases = TestFixture::sliderCases();
    TweakModuleGenfilter* d = this->open(2, 0);
    const auto previous = ovxControl::setKeyQuery([](int key) { return key == WXK_CONTROL; });
    for (const auto& c : cases)
    {
        ovxSlider* s = d->*c.slider;
        for (const float end : {1.0f, 0.0f})
        {
            SCOPED_TRACE(testing::Message() << c.what << (end > 0.5f ? " at the top" : " at the bottom"));
            this->dragSlider(s, end);
            const float expected = end > 0.5f ? c.high : c.low;
            EXPECT_FLOAT_EQ(this->record.*c.field, expected);
            // The slider shows the end it stored.
            EXPECT_EQ(ovxFormatValueText(s->valueFormat, s->value, s->unit),
                      ovxFormatValueText(s->valueFormat, expected, s->unit));
            for (const auto& f : this->filters)
                EXPECT_NEAR(double(c.designed(f)), double(expected), 1e-4 * std::fabs(expected) + 1e-4);
        }
        SCOPED_TRACE(testing::Message() << c.what << " inside");
        const float p = this->dragSlider(s, 0.5f);
        EXPECT_EQ(this->record.*c.field, s->value) << "at " << p << " of the travel";
        EXPECT_GT(this->record.*c.field, c.low);
        EXPECT_LT(this->record.*c.field, c.high);
    }
    ovxControl::setKeyQuery(previous);
}

// A record stored as type 0 is off: its filters are the transparent default (as a module prepares
// them from it) and read no other field, so its sliders write the record and leave the filters flat;
// a type chosen then designs them whole from the record at the module's rate.
TYPED_TEST(GenfilterEditorTest, AnOffRecordsSlidersLeaveItsFiltersFlatUntilATypeIsChosen)
{
    using T = TypeParam;
    using Filter = typename TestFixture::Filter;
    struct Case
    {
        const char* what;
        ovxSlider* TweakModuleGenfilter::*slider;
        float ovxcFilterRecord::*field;
        float position;   // of the slider's travel
        int item;         // the type chosen afterwards
    };
    const Case cases[] = {
        {"band gain up", &TweakModuleGenfilter::bandGainSlider, &ovxcFilterRecord::gainDb, 0.9f, 0},
        {"band gain down", &TweakModuleGenfilter::bandGainSlider, &ovxcFilterRecord::gainDb, 0.1f, 1},
        {"frequency", &TweakModuleGenfilter::frequencySlider, &ovxcFilterRecord::frequency, 0.75f, 3},
        {"Q", &TweakModuleGenfilter::qSlider, &ovxcFilterRecord::q, 0.9f, 5},
        {"overall gain", &TweakModuleGenfilter::overallGainSlider, &ovxcFilterRecord::levelDb, 0.1f, 6},
    };
    constexpr T kRate = T(96000);
    this->lock.hostRate = float(kRate);
    Filter neutral;
    neutral.setDefaults(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (this->m_dialog)
            this->m_dialog->Destroy();
        this->record = makeRecord(1000.0f, 0.0f, 0.7f, 0.0f, OVX_FILTER_OFF);
        for (Filter& f : this->filters)
            f.setFromRecord(kRate, &this->record);
        TweakModuleGenfilter* d = this->open();
        ovxSlider* s = d->*c.slider;
        const float p = this->dragSlider(s, c.position);
        EXPECT_EQ(this->record.*c.field, this->valueAt(s, p)) << "the record takes the slider's value";
        EXPECT_EQ(this->record.type, OVX_FILTER_OFF);
        for (const Filter& f : this->filters)
        {
            const double biquadDc = (double(f.nb0) + f.nb1 + f.nb2) / (1.0 + f.na1 + f.na2);
            const double firstOrderDc = (double(f.gain0) + f.gain1) / (1.0 - f.pole);
            EXPECT_NEAR(biquadDc, 1.0, 1e-6) << "the biquad stays flat";
            EXPECT_NEAR(firstOrderDc, 1.0, 1e-6) << "the first-order section stays flat";
            // Still the transparent default, whatever the slider moved.
            EXPECT_EQ(f.type, neutral.type);
            EXPECT_EQ(f.sampleRate, neutral.sampleRate);
            EXPECT_EQ(f.frequency, neutral.frequency);
            EXPECT_EQ(f.gainDb, neutral.gainDb);
            EXPECT_EQ(f.q, neutral.q);
            EXPECT_EQ(f.level, neutral.level);
        }

        // Given a type, each filter plays the whole record at the module's rate.
        this->choose(c.item);
        EXPECT_EQ(this->record.type, c.item + 1);
        const ovxcFilterRecord held = this->record;
        for (const Filter& f : this->filters)
        {
            EXPECT_EQ(f.type, c.item + 1);
            EXPECT_EQ(f.sampleRate, kRate);
            EXPECT_NEAR(double(f.frequency), double(held.frequency), 1e-3);
            EXPECT_NEAR(double(f.gainDb), double(held.gainDb), 1e-4);
            EXPECT_NEAR(double(f.q), double(held.q), 1e-5);
            EXPECT_NEAR(double(f.level), double(ovxDbToLinear(held.levelDb)), 1e-6);   // the level's own scale
        }
    }
}

TYPED_TEST(GenfilterEditorTest, AFilterAtALowRateDesignsTheTopFrequencyAtItsCeiling)
{
    for (auto& f : this->filters)
        f.initEqualizer(TypeParam(32000), TypeParam(1000), TypeParam(6), TypeParam(0.7f));
    TweakModuleGenfilter* d = this->open();
    this->dragSlider(d->frequencySlider, 1.0f);
    EXPECT_EQ(this->record.frequency, 20000.0f);
    EXPECT_EQ(d->frequencySlider->getValue(), 20000.0f);
    for (const auto& f : this->filters)
        EXPECT_NEAR(double(f.frequency), 15680.0, 0.01);
}

TYPED_TEST(GenfilterEditorTest, WithoutFiltersOnlyTheRecordChanges)
{
    for (int count : {0, -1})
    {
        SCOPED_TRACE(count);
        if (this->m_dialog)
            this->m_dialog->Destroy();
        TweakModuleGenfilter* d = this->open(count);
        this->dragSlider(d->qSlider, 0.5f);
        this->choose(5);
        EXPECT_NEAR(this->record.q, 1.28f, 0.01f);
        EXPECT_EQ(this->record.type, OVX_FILTER_NOTCH);
        for (const auto& f : this->filters)
        {
            EXPECT_NEAR(double(f.q), 0.7, 1e-6);
            EXPECT_EQ(f.type, OVX_FILTER_EQUALIZER);
        }
    }
}

// The type list worked while loud noise plays through the filters (a choice every 46 ms, to and fro
// through the seven types, as a user runs down the list with the arrow keys), through either
// section, at 44.1, 48 and 96 kHz, never plays much louder than the loudest of those designs held:
// each new design ran on the last samples of the one before, and a low shelf's or a resonant low
// band's rang out 10 to 72 dB over it through the biquad (a 20 Hz band at +24 dB, Q 10: +56 dB at
// 44.1 kHz live, +69 dB in a render).
TYPED_TEST(GenfilterEditorTest, ChoosingTypesWhilePlayingStaysWithinTheirDesigns)
{
    using T = TypeParam;
    using Filter = typename TestFixture::Filter;
    struct Band
    {
        float hz, gainDb, q;
    };
    const Band bands[] = {{100.0f, 12.0f, 0.7f}, {1000.0f, 12.0f, 2.0f}, {40.0f, 9.0f, 4.0f}, {20.0f, 24.0f, 10.0f}};
    // The mix-down engine runs its filters at four times the host's rate.
    const double oversampling = std::is_same_v<T, double> ? 4.0 : 1.0;
    for (const double host : {44100.0, 48000.0, 96000.0})
        for (const Band& b : bands)
            for (const bool biquad : {true, false})
            {
                SCOPED_TRACE(testing::Message() << host << " Hz, a band at " << b.hz << " Hz " << b.gainDb << " dB Q "
                                                << b.q << (biquad ? ", biquad" : ", first order"));
                const double rate = host * oversampling;
                this->lock.hostRate = float(rate);
                // 2 s of noise in steps of 46 ms.
                auto play = [&](const std::function<void(int)>& step, double from) {
                    return this->playNoise(rate, 0.046, from, biquad, step);
                };
                // New filters on the band as a record of the type, at the rate.
                auto start = [&](int type) {
                    this->record = makeRecord(b.hz, b.gainDb, b.q, 0.0f, type);
                    for (Filter& f : this->filters)
                    {
                        f = Filter();
                        f.setFromRecord(T(rate), &this->record);
                    }
                };
                double held = 0;
                for (int type = OVX_FILTER_EQUALIZER; type <= OVX_FILTER_BAND_PASS; ++type)
                {
                    start(type);
                    held = std::max(held, play([](int) {}, 1.0));
                }
                if (this->m_dialog)
                    this->m_dialog->Destroy();
                start(OVX_FILTER_EQUALIZER);
                this->open();
                const double moving = play([&](int k) { this->choose(std::abs(k % 12 - 6)); }, 0.0);
                EXPECT_LT(20.0 * std::log10(moving / held), 3.0) << "held " << held << ", moving " << moving;
                // The type the record has, chosen again, leaves the history as it is.
                const Filter before = this->filters[0];
                this->choose(this->record.type - 1);
                EXPECT_EQ(std::memcmp(this->filters[0].y1, before.y1, sizeof before.y1), 0);
                EXPECT_EQ(std::memcmp(this->filters[0].x1, before.x1, sizeof before.x1), 0);
                EXPECT_EQ(std::memcmp(this->filters[0].y2, before.y2, sizeof before.y2), 0);
            }
}

// The frequency slider dragged at once from its place to its low end (1 Hz) while loud noise plays
// through the filters, on a low pass, a low shelf and an equaliser, through the biquad, at 44.1 and
// 96 kHz: the filters play within 3 dB of the louder of the two corners held. The 1 Hz design ran on
// the last samples of the fast one and swung out for seconds, up to 6 times full scale.
TYPED_TEST(GenfilterEditorTest, TheFrequencySliderTakenToItsLowEndWhilePlayingStaysWithinItsDesigns)
{
    using T = TypeParam;
    using Filter = typename TestFixture::Filter;
    struct Band
    {
        float hz, gainDb, q;
        int type;
    };
    const Band bands[] = {{5000.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS},
                          {5000.0f, 12.0f, 0.7f, OVX_FILTER_LOW_SHELF},
                          {1000.0f, 12.0f, 2.0f, OVX_FILTER_EQUALIZER}};
    const double oversampling = std::is_same_v<T, double> ? 4.0 : 1.0;
    for (const double host : {44100.0, 96000.0})
        for (const Band& b : bands)
        {
            SCOPED_TRACE(testing::Message() << host << " Hz, type " << b.type << " at " << b.hz << " Hz");
            const double rate = host * oversampling;
            this->lock.hostRate = float(rate);
            // 2 s of noise in blocks of 10 ms.
            auto play = [&](const std::function<void(int)>& step, double from) {
                return this->playNoise(rate, 0.01, from, true, step);
            };
            auto start = [&](float hz) {
                this->record = makeRecord(hz, b.gainDb, b.q, 0.0f, b.type);
                for (Filter& f : this->filters)
                {
                    f = Filter();
                    f.setFromRecord(T(rate), &this->record);
                }
            };
            if (this->m_dialog)
                this->m_dialog->Destroy();
            this->m_dialog = nullptr;
            start(1.0f);
            const double low = play([](int) {}, 0.5);
            start(b.hz);
            const double held = std::max(low, play([](int) {}, 0.5));
            start(b.hz);
            TweakModuleGenfilter* d = this->open();
            const double moved = play(
                [&](int k) {
                    if (k == 50)
                        this->dragSlider(d->frequencySlider, 0.0f);
                },
                0.5);
            EXPECT_EQ(this->record.frequency, 1.0f);
            EXPECT_LT(20.0 * std::log10(moved / held), 3.0) << "held " << held << ", moved " << moved;
        }
}

using GenfilterEditorFloatTest = GenfilterEditorTest<float>;

TEST_F(GenfilterEditorFloatTest, SlidersFollowTheirScales)
{
    TweakModuleGenfilter* d = open();
    struct Case
    {
        ovxSlider* slider;
        float position, value, tolerance;
    };
    const Case cases[] = {
        {d->frequencySlider, 0.0f, 1.0f, 1e-4f},     {d->frequencySlider, 0.25f, 174.0f, 0.5f},
        {d->frequencySlider, 0.5f, 949.5f, 0.05f},   {d->frequencySlider, 0.75f, 4424.8f, 0.1f},
        {d->frequencySlider, 1.0f, 20000.0f, 0.01f}, {d->qSlider, 0.5f, 1.28f, 0.005f},
        {d->bandGainSlider, 0.5f, 0.0f, 1e-5f},      {d->bandGainSlider, 0.25f, -16.0f, 1e-4f},
        {d->overallGainSlider, 0.5f, 0.0f, 1e-5f},   {d->overallGainSlider, 1.0f, 32.0f, 1e-4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.slider->label << " at " << c.position);
        EXPECT_NEAR(valueAt(c.slider, c.position), c.value, c.tolerance);
    }
    // Where the usual values lie: 1000 Hz at 0.508 of the travel, Q 0.7 at 0.362.
    EXPECT_NEAR(d->frequencySlider->warpValue(d->frequencySlider->normalize(1000.0f)), 0.508f, 0.0005f);
    EXPECT_NEAR(d->qSlider->warpValue(d->qSlider->normalize(0.7f)), 0.362f, 0.0005f);
    // Each slider as built: id, label, format, skin type.
    struct Built
    {
        ovxSlider* slider;
        int id;
        const char* label;
        const char* format;
        int type;
        float low, high;
    };
    const Built built[] = {
        {d->frequencySlider, 10128, "Frequency", "%.02f Hz", 0, 1, 20000},
        {d->bandGainSlider, 10000, "Band gain", "%.02f dB", 0, -32, 32},
        {d->qSlider, 10001, "Q (bandwidth)", "%.02f", 0, 0.1f, 10},
        {d->overallGainSlider, 10002, "Overall gain", "%.02f dB", 1, -32, 32},
    };
    for (const Built& b : built)
    {
        SCOPED_TRACE(b.label);
        EXPECT_EQ(b.slider->GetId(), b.id);
        EXPECT_EQ(b.slider->label, b.label);
        EXPECT_EQ(b.slider->valueFormat, b.format);
        EXPECT_EQ(b.slider->type, b.type);
        EXPECT_FALSE(b.slider->vertical);
        EXPECT_EQ(b.slider->minValue, b.low);
        EXPECT_EQ(b.slider->maxValue, b.high);
    }
}

TEST_F(GenfilterEditorFloatTest, DoneAndTheCloseBoxEndTheLoopKeepingEveryChange)
{
    for (bool done : {true, false})
    {
        SCOPED_TRACE(done ? "Done" : "close box");
        record = makeRecord(1000, 6, 0.7f, -6, OVX_FILTER_EQUALIZER);
        if (m_dialog)
            m_dialog->Destroy();
        TweakModuleGenfilter* d = open();
        ModalDriver driver([&](wxDialog* shown) {
            EXPECT_EQ(shown, d);
            dragSlider(d->qSlider, 0.5f);
            if (done)
            {
                wxCommandEvent click(wxEVT_BUTTON, TweakModuleGenfilter::ID_DONE);
                click.SetEventObject(d->FindWindow(TweakModuleGenfilter::ID_DONE));
                d->FindWindow(TweakModuleGenfilter::ID_DONE)->GetEventHandler()->ProcessEvent(click);
            }
            else
                d->Close();
        });
        const int result = d->ShowModal();
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(result, done ? 0 : wxID_CANCEL);
        EXPECT_NEAR(record.q, 1.28f, 0.01f);
        EXPECT_NEAR(filters[0].q, 1.28f, 0.01f);
    }
}

TEST_F(GenfilterEditorFloatTest, TakesItsLeastSizeWhateverWasAskedAndIsFoundBehindItsWindow)
{
    TweakModuleGenfilter* d = open();
    EXPECT_EQ(d->GetName(), "dialog");
    EXPECT_EQ(d->GetTitle(), "Tweak");
    EXPECT_EQ(d->GetClientSize(), d->GetSizer()->GetMinSize());
    EXPECT_NE(d->GetSize(), TweakModuleGenfilter::kSize);
    auto* doneButton = dynamic_cast<wxButton*>(d->FindWindow(TweakModuleGenfilter::ID_DONE));
    ASSERT_NE(doneButton, nullptr);
    EXPECT_EQ(doneButton->GetLabel(), "Done");
    EXPECT_EQ(d->GetDefaultItem(), doneButton);
    EXPECT_EQ(d->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS, wxWS_EX_BLOCK_EVENTS);

    // What a module's attach operation finds behind the window it is given.
    EXPECT_EQ(ovxFilterEditorAccess::of(d), static_cast<ovxFilterEditorAccess*>(d));
    EXPECT_EQ(ovxFilterEditorAccess::of(editor()), nullptr);
    EXPECT_EQ(ovxFilterEditorAccess::of(nullptr), nullptr);

    // Made by the class system: an editor without a window.
    wxObject* made = wxCreateDynamicObject("TweakModuleGenfilter");
    ASSERT_NE(made, nullptr);
    auto* empty = dynamic_cast<TweakModuleGenfilter*>(made);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetHandle(), nullptr);
    EXPECT_EQ(empty->frequencySlider, nullptr);
    delete made;
}

// A module in the chain with one filter band, whose attach operation tells whether another thread
// (a host's program change) could have taken the engine lock, and the module out of the chain, as
// the editor was attached.
template <typename tFLOAT, int tQUALITYMODE>
class FilterBandModule : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    explicit FilterBandModule(Sn_miscNativeAccess* engine) : ovxEditorTestModule<tFLOAT, tQUALITYMODE>(engine)
    {
        record = makeRecord(1000.0f, 6.0f, 0.7f, -6.0f, OVX_FILTER_EQUALIZER);
    }
    OVX_MODULE_CREATE_FUNCTION(FilterBandModule)
    static inline const char* const s_bandName = "test_band";
    const char* moduleName() override { return s_bandName; }
    wxWindow* attachFilterEditor(wxWindow* page, int n) override
    {
        openToOthers.push_back(ovxLockIsFreeForOthers(*this->getEngine()->getEngineLock()));
        return n == 0 ? ovxFilterEditorAccess::attach(page, this, &record, &filter, 1, 0) : nullptr;
    }
    ovxcFilterRecord record;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> filter;
    std::vector<bool> openToOthers;
};

class GenfilterPanelButtonTest : public ovxEditorTest
{
};

// A panel's filter button shows the editor on its module's band. The module is asked under the
// engine lock while the panel shows it, so a program change on another thread cannot delete it
// between the check and the attach; once it has left, the button opens nothing.
TEST_F(GenfilterPanelButtonTest, AttachesTheModulesBandUnderTheEngineLockWhileThePanelShowsIt)
{
    engine()->getModuleCoreList()->push_back(MODULE_CORE_INFO(FilterBandModule<float, 0>::s_bandName,
                                                              OVX_CATEGORY_EFFECTS,
                                                              THE_MODULE_ALLOCATORS(FilterBandModule), true));
    ovxModulePanel* panel = insertModulePanel(FilterBandModule<float, 0>::s_bandName);
    ASSERT_NE(panel, nullptr);
    auto* module = dynamic_cast<FilterBandModule<float, 0>*>(panel->moduleCore());
    ASSERT_NE(module, nullptr);
    int after = 0;
    TweakModuleGenfilter::bindPanelButtons(
        panel, {"IDS_CHAR1"}, [](int n) { return wxString::Format("Band %d", n + 1); }, [&] { ++after; });
    auto press = [&] {
        wxCommandEvent event(wxEVT_BUTTON, wxXmlResource::GetXRCID("IDS_CHAR1"));
        panel->GetEventHandler()->ProcessEvent(event);
    };
    {
        ovxcFilterRecord* shown = nullptr;
        ModalDriver driver([&](wxDialog* dialog) {
            auto* editorShown = as<TweakModuleGenfilter>(dialog);
            ASSERT_NE(editorShown, nullptr);
            EXPECT_EQ(editorShown->GetTitle(), "Band 1");
            shown = editorShown->filterRecord;
            dialog->EndModal(0);
        });
        press();
        EXPECT_EQ(driver.handled, 1);
        EXPECT_EQ(shown, &module->record);
    }
    ASSERT_EQ(module->openToOthers.size(), 1u);
    EXPECT_FALSE(module->openToOthers[0]) << "another thread could take the module out as it was attached";
    EXPECT_EQ(after, 1);

    std::thread host([&] { engine()->deleteModule(module); });
    host.join();
    ASSERT_EQ(panel->moduleCore(), nullptr);
    ModalDriver none([](wxDialog* dialog) { dialog->EndModal(0); });
    press();
    EXPECT_EQ(none.handled, 0) << "an editor opened on a module that left";
    EXPECT_EQ(after, 2);
    none.Stop();
    flush();
}
}   // namespace
