#include "fx_vcl2.h"

#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_vcl2";
// The control stage's plate into the side chain's shelf.
constexpr float kControlPlateGain = 25.400034f;

// The LDR's recovery in the dark: time since the light went off (ms), level of the LDR in its
// measuring divider (dB).
struct RecoveryRow
{
    float ms, db;
};
constexpr RecoveryRow kRecovery[24] = {
    {0, -0.5f},      {10, -1.32f},    {20, -2.16f},    {30, -3.05f},    {40, -4.0f},     {50, -4.94f},
    {100, -9.19f},   {150, -12.66f},  {200, -15.5f},   {300, -19.87f},  {500, -25.7f},   {1000, -33.7f},
    {1500, -38.2f},  {2000, -41.33f}, {2500, -43.57f}, {3000, -45.17f}, {4000, -47.33f}, {5000, -48.65f},
    {6000, -49.51f}, {8000, -50.5f},  {10000, -51.12f}, {12000, -51.3f}, {15000, -51.69f}, {20000, -51.8f},
};

// The needles: output level (dB) or attenuator gain -> position. The -4 dB row lies midway between
// its neighbours (the scale rises everywhere else).
struct NeedleRow
{
    float in, position;
};
constexpr NeedleRow kLevelNeedle[] = {
    {-20, 0.0f},   {-10, 0.111f}, {-7, 0.2f},  {-6, 0.244f}, {-5, 0.288f}, {-4, 0.35f}, {-3, 0.411f},
    {-2, 0.48f},   {-1, 0.578f},  {-0.5f, 0.611f}, {0, 0.655f}, {1, 0.766f}, {2, 0.88f}, {3, 1.0f},
};
constexpr NeedleRow kGainNeedle[] = {
    {0, 0.0f},     {0.2f, 0.056f}, {0.3f, 0.11f}, {0.4f, 0.167f}, {0.5f, 0.25f},
    {0.6f, 0.32f}, {0.7f, 0.41f},  {0.8f, 0.489f}, {0.9f, 0.578f}, {1.0f, 0.656f},
};

template <std::size_t n>
float needle(const NeedleRow (&rows)[n], float in)
{
    if (!(in > rows[0].in))  // at or below the first row, and not a number
        return rows[0].position;
    if (in >= rows[n - 1].in)
        return rows[n - 1].position;
    std::size_t i = 1;
    while (i < n - 1 && in > rows[i].in)
        ++i;
    const float f = (in - rows[i - 1].in) / (rows[i].in - rows[i - 1].in);
    return rows[i - 1].position + (rows[i].position - rows[i - 1].position) * f;
}

// A flush of the kind every stage applies: a float with exponent 0, a double with exponent 0 or 1.
template <typename T>
T flushed(T x)
{
    return ovxFlushTiny(x);
}

// What the needle's meter takes in: the output's square, with an output under -200 dB, far below the
// needle's rest at -20 dB, taken as silence. A note dies into the engine's anti-denormal noise with
// the output about 1e-20, whose square is a subnormal, and so is every product of the meter's step
// after it, at every sample for as long as the chain runs.
template <typename T>
T meterSquare(T y)
{
    return std::fabs(y) < T(1e-10) ? T(0) : y * y;
}

}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_vcl2<tFLOAT, tQUALITYMODE>::fx_vcl2(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    FX_VCL2_BLOCK& b = this->m_preset;
    Triode::setDefaultRecord(1, b.audioV1A);
    Triode::setDefaultRecord(1, b.audioV1B);
    Triode::setDefaultRecord(1, b.controlV3A);
    Pentode::setDefaultRecord(8, b.controlEL84);
    for (ovxcTubeRecord* triode : {&b.audioV1A, &b.audioV1B, &b.controlV3A})
    {
        triode->couplingFrequency = 0.5f;
        triode->supplyVoltage = 350.0f;
    }
    b.audioV1A.cathodeResistor = 1.5f;
    b.audioV1A.plateLoad = 100.0f;
    b.audioV1A.gridResistor = 0.27f;
    b.audioV1A.noCathodeCapacitor = true;
    b.audioV1B.cathodeResistor = 1.5f;
    b.audioV1B.cathodeCapacitor = 50.0f;
    b.audioV1B.plateLoad = 33.0f;
    b.audioV1B.gridResistor = 1.0f;
    b.controlV3A.cathodeResistor = 1.0f;
    b.controlV3A.cathodeCapacitor = 2.2f;
    b.controlV3A.plateLoad = 220.0f;
    b.controlV3A.gridResistor = 1.0f;
    b.controlEL84.supplyVoltage = 350.0f;
    b.controlEL84.circuit = OVX_TUBE_SINGLE_ENDED;
    b.controlEL84.cathodeResistor = 1.0f;
    b.controlEL84.cathodeCapacitor = 22.0f;
    b.controlEL84.plateLoad = 32.0f;

    // The filters' frequency, Q and type, and the sensitivity's gain; their other fields stay.
    b.elPanel.frequency = 1000.0f;
    b.elPanel.q = 0.5f;
    b.elPanel.type = OVX_FILTER_LOW_PASS;
    b.ldrSensitivity.frequency = 130.0f;
    b.ldrSensitivity.gainDb = 16.0f;
    b.ldrSensitivity.q = 0.5f;
    b.ldrSensitivity.type = OVX_FILTER_LOW_SHELF;

    b.fallCoefficient = 3.0f;
    b.riseCoefficient = 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        b.threshold[c] = 5.0f;
        b.gain[c] = 5.0f;
        b.meterShowsLevel[c] = 0;
        b.mode[c] = 0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::buildTables(tFLOAT rate)
{
    using T = tFLOAT;
    for (int k = 0; k < kRows; ++k)
    {
        const T d = T(kRecovery[k].db);
        const T o = d == T(-FLT_MAX) ? T(0) : std::exp(d / T(OVX_DB_SCALE));
        m_resistance[k] = (T(6400) - T(6400) * o) / o;
    }
    for (int k = 1; k < kRows; ++k)
        m_slope[k] = (m_resistance[k] - m_resistance[k - 1]) /
                     (T(kRecovery[k].ms - kRecovery[k - 1].ms) * rate / T(1000));
    m_slope[0] = m_slope[1];
    auto divider = [](T r) {
        const T p = r > T(0) ? T(1) / (T(1) / r + T(0.00002f)) : T(1);
        return p / (T(68000) + p) * T(2.36f);
    };
    for (int k = 0; k < kRows; ++k)
    {
        m_attenuator[k] = divider(m_resistance[k]);
        m_modeGain[k] = divider(m_resistance[k] + T(4700));
    }
    m_rows = kRows;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::lookup(tFLOAT R, tFLOAT& J, tFLOAT& K, tFLOAT& M) const noexcept
{
    const int last = m_rows - 1;
    int i;
    if (R <= m_resistance[0])
        i = 0;
    else if (!(R < m_resistance[last]))  // at or beyond the last row, and not a number
        i = last;
    else
    {
        i = 1;
        while (R > m_resistance[i])
            ++i;
        const tFLOAT f = (m_resistance[i] - R) / (m_resistance[i] - m_resistance[i - 1]);
        J = m_slope[i - 1] * f + m_slope[i] * (tFLOAT(1) - f);
        K = m_attenuator[i - 1] * f + m_attenuator[i] * (tFLOAT(1) - f);
        M = m_modeGain[i - 1] * f + m_modeGain[i] * (tFLOAT(1) - f);
        return;
    }
    J = m_slope[i];
    K = m_attenuator[i];
    M = m_modeGain[i];
}

template <typename tFLOAT, int tQUALITYMODE>
float fx_vcl2<tFLOAT, tQUALITYMODE>::levelNeedle(float db)
{
    return needle(kLevelNeedle, db);
}

template <typename tFLOAT, int tQUALITYMODE>
float fx_vcl2<tFLOAT, tQUALITYMODE>::gainNeedle(float gain)
{
    return needle(kGainNeedle, gain);
}

// exp((1 - x) 2 ln 0.2), x = value / 10 held to 0..1, in single precision: 0.04 at 0, 0.2 at 5, 1 at 10.
template <typename tFLOAT, int tQUALITYMODE>
float fx_vcl2<tFLOAT, tQUALITYMODE>::thresholdTaper(float value)
{
    const float x = std::clamp(ovxCrackers::fixFloat(value) * 0.1f, 0.0f, 1.0f);
    return std::exp((1.0f - x) * 2.0f * std::log(0.2f));
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_vcl2<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    FX_VCL2_BLOCK& b = this->m_preset;
    auto arrow = [dialog] { dialog->addPicture("tweak_arrow_right.png", "", -1, -1); };
    dialog->addPicture("tweak_split_2.png", "Audio / Sidechain fork", -1, -1);
    dialog->advanceColumn();
    dialog->addTube(&b.audioV1A, "Audio chain (V1A)", &m_v1a, 0, 0);
    dialog->addTube(&b.controlV3A, "Control (V3A)", &m_v3a, 0, 0);
    dialog->advanceColumn();
    dialog->addTube(&b.audioV1B, "Audio chain (V1B)", &m_v1b, 0, 0);
    dialog->addTube(&b.controlEL84, "Control (EL84)", &m_el84, 0, 0);
    dialog->advanceColumn();
    arrow();
    dialog->addGenfilter(&b.elPanel, &m_panel, 1, "EL panel", 0);
    dialog->advanceColumn();
    arrow();
    dialog->addGenfilter(&b.ldrSensitivity, &m_sensitivity, 1, "LDR sensitivity", 0);
    dialog->advanceColumn();
    arrow();
    dialog->addCoefficient(&b.riseCoefficient, &m_rise, "Rise time coefficient", kMinCoefficient, kMaxCoefficient, 7.0f);
    dialog->advanceColumn();
    arrow();
    dialog->addCoefficient(&b.fallCoefficient, &m_fall, "Fall time coefficient", kMinCoefficient, kMaxCoefficient, 7.0f);
    dialog->advanceColumn();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_vcl2");
    FX_VCL2_BLOCK& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    const tFLOAT r = tFLOAT(rate);

    m_v1a.configure(rate, &b.audioV1A);
    m_v1b.configure(rate, &b.audioV1B);
    m_v3a.configure(rate, &b.controlV3A);
    m_el84.configure(rate, &b.controlEL84);

    m_shelf1.initHighShelfCentred(r, tFLOAT(153.9f), tFLOAT(-6.932f), tFLOAT(0.5f));
    m_shelf1.setLevelDb(tFLOAT(-1.342f));
    m_shelf2.initHighShelfCentred(r, tFLOAT(578.8f), tFLOAT(-3.205f), tFLOAT(0.5f));
    m_shelf3.initHighShelfCentred(r, tFLOAT(8188.2f), tFLOAT(-22.164f), tFLOAT(0.5f));
    m_shelf3.setLevelDb(tFLOAT(-0.696f));
    m_sideChainHighPass.initHighPass(r, tFLOAT(47.9f), tFLOAT(0.5f));

    buildTables(r);

    m_fall = ovxcKnobValue(b.fallCoefficient, kMinCoefficient, kMaxCoefficient);
    m_rise = ovxcKnobValue(b.riseCoefficient, kMinCoefficient, kMaxCoefficient);

    snd3DesignFromRecord(m_panel, r, b.elPanel);
    snd3DesignFromRecord(m_sensitivity, r, b.ldrSensitivity);
    m_meter.initLowPass(r, tFLOAT(6), tFLOAT(0.5f));
    for (Filter* f : {&m_shelf1, &m_shelf2, &m_shelf3, &m_sideChainHighPass, &m_meter, &m_sensitivity, &m_panel})
        ovxcClearNonFinite(*f);
    startInTheDark();

    const int controls[4] = {kThreshold1, kThreshold2, kGain1, kGain2};
    const float values[4] = {b.threshold[0], b.threshold[1], b.gain[0], b.gain[1]};
    for (int k = 0; k < 4; ++k)
        this->setFloat(controls[k], ovxCrackers::fixFloat(values[k]));
    const int switches[4] = {kMeterSwitch1, kMeterSwitch2, kMode1, kMode2};
    const std::int32_t words[4] = {b.meterShowsLevel[0], b.meterShowsLevel[1], b.mode[0], b.mode[1]};
    for (int k = 0; k < 4; ++k)
        this->setBool(switches[k], ovxcRecordSwitch::isOn(words[k]));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::startInTheDark()
{
    for (int c = 0; c < 2; ++c)
    {
        m_attenuatorGain[c] = 1;
        m_feedGain[c] = 1;
        m_ldr[c] = tFLOAT(kDarkResistance);
        m_previousSensitivity[c] = 0;
        m_light[c] = 0;
    }
    // The control stage keeps its plate's rest in its output (a single-ended stage): the side
    // chain's filters after it start settled on that rest, as after a long silence, so that a
    // prepare neither steps them nor lights the panel.
    for (int c = 0; c < 2; ++c)
    {
        const double rest = double(m_el84.restingOutput(c) * tFLOAT(kControlPlateGain));
        ovxcSettleFirstOrder(m_sideChainHighPass, c, ovxcSettleFirstOrder(m_shelf3, c, rest));
    }
}

// While off the chain passed the module over: the LDRs stayed where the last note pulled them
// (the next note leveled as if that note still sounded), and the triodes' coupling, Miller and
// output filters held that note, which they played on at the switch-on. Every stage starts from
// rest as a new one does. A module not yet prepared is left to its preparation.
template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    if (!this->isPrepared())
        return;
    for (Triode* triode : {&m_v1a, &m_v1b, &m_v3a})
        triode->clearHistory();
    m_el84.clearHistory();
    for (Filter* f : {&m_shelf1, &m_shelf2, &m_shelf3, &m_sideChainHighPass, &m_meter, &m_sensitivity, &m_panel})
        ovxcClearHistory(*f);
    startInTheDark();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_vcl2<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    using T = tFLOAT;
    const int channels = std::min(channelCount, 2);
    const T fall = T(m_fall);
    const T rise = T(m_rise);
    for (int c = 0; c < channels; ++c)
    {
        T* samples = buffers[c].data;
        for (int i = 0; i < frames; ++i)
        {
            const T x = samples[i];
            // A sample that is not a number passes as it came, so that it settles in no memory
            // (the engine deals with the block that brought it).
            if (!snd3IsFinite(x))
                continue;

            // The side chain, through the attenuator as it stood after the previous sample.
            const T s = flushed(T(x * T(0.4454423f) * T(0.9330317f) * m_feedGain[c] * m_thresholdGain[c]));
            T y = T(m_v3a.processInputStage(double(s), c));
            y = m_shelf1.processFirstOrder(y, c);
            y = m_shelf2.processFirstOrder(y, c);
            y = m_el84.processPushPull(y, T(0), T(1), c) * T(kControlPlateGain);
            y = m_shelf3.processFirstOrder(y, c);
            y = m_sideChainHighPass.processFirstOrder(y, c);
            const T d = m_sensitivity.processFirstOrder(y, c);
            const T e = std::fabs(d - m_previousSensitivity[c]);
            m_previousSensitivity[c] = d;
            const T L = m_panel.processFirstOrder(e, c);
            m_light[c] = L;
            // A light under 1e-30 (a side chain at the engine's noise floor) pulls the LDR by a
            // factor that rounds to 1 in either sample type; its product would be a subnormal at
            // every sample for as long as the chain runs, so it is taken as no light.
            T g = L < T(1e-30) ? T(0) : L * rise * T(100) * T(0.0001f) * T(0.0312479f);
            if (g >= T(0.99f))
                g = T(0.99f);

            // The LDR: a resistance that left the numbers (a broken side chain) starts dark again.
            T R = m_ldr[c];
            if (!snd3IsFinite(R))
                R = T(kDarkResistance);
            T J, K, M;
            lookup(R, J, K, M);
            // Past the recovery curve's last row the LDR would climb at that row's slope for as
            // long as it stays dark (a gigaohm after a day), and the light would then take that
            // much longer to pull it down at the next note; it stops at the darkest it gets.
            const T next = R * (T(1) - g) + J * fall;
            m_ldr[c] = next > T(kDarkestResistance) ? T(kDarkestResistance) : next;
            m_attenuatorGain[c] = K;
            m_feedGain[c] = m_modeFlag[c] ? M : K;

            // The audio chain.
            const T a = flushed(T(x * T(0.124995f) * K * m_audioGain[c]));
            // The stages run in double: what they give below the sample type's normal range is
            // flushed on the way back, as every stage flushes its own results.
            const T first = flushed(T(m_v1a.processWithoutSupply(double(a), c)));
            const T Y = flushed(T(m_v1b.processWithoutSupply(double(first), c)));
            m_meter.processFirstOrder(meterSquare(Y), c);
            samples[i] = flushed(T(Y * T(0.0992081f)));
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_vcl2<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    FX_VCL2_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kMeterSwitch1:
    case kMeterSwitch2:
        block.meterShowsLevel[id - kMeterSwitch1] = b ? ovxcRecordSwitch::kOn : 0;
        return true;
    case kMode1:
    case kMode2:
    {
        const int c = id - kMode1;
        block.mode[c] = b ? ovxcRecordSwitch::kOn : 0;
        m_modeFlag[c] = ovxcRecordSwitch::isOn(block.mode[c]);
        return true;
    }
    case kThreshold1:
    case kThreshold2:
        block.threshold[id - kThreshold1] = f;
        m_thresholdGain[id - kThreshold1] = tFLOAT(thresholdTaper(f));
        return true;
    case kGain1:
    case kGain2:
        block.gain[id - kGain1] = f;
        m_audioGain[id - kGain1] = tFLOAT(thresholdTaper(f)) + tFLOAT(0.01f);
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_vcl2<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const FX_VCL2_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kNeedle1:
    case kNeedle2:
    {
        // A meter, not a parameter: written, answered false.
        const int c = id - kNeedle1;
        if (ovxcRecordSwitch::isOn(block.meterShowsLevel[c]))
        {
            const float rms = std::sqrt(static_cast<float>(m_meter.y1[c]));
            *f = levelNeedle(rms > 0.0f ? OVX_DB_SCALE * std::log(rms) : -FLT_MAX);
        }
        else
            *f = gainNeedle(static_cast<float>(m_attenuatorGain[c]));
        return false;
    }
    case kMeterSwitch1:
    case kMeterSwitch2: *b = ovxcRecordSwitch::isOn(block.meterShowsLevel[id - kMeterSwitch1]); return true;
    case kMode1:
    case kMode2: *b = ovxcRecordSwitch::isOn(block.mode[id - kMode1]); return true;
    case kThreshold1:
    case kThreshold2: *f = ovxCrackers::fixFloat(block.threshold[id - kThreshold1]); return true;
    case kGain1:
    case kGain2: *f = ovxCrackers::fixFloat(block.gain[id - kGain1]); return true;
    default: return false;
    }
}

void fx_vcl2_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_vcl2", fx_vcl2, OVX_CATEGORY_EFFECTS);
}

template class fx_vcl2<float, 0>;
template class fx_vcl2<double, 1>;
