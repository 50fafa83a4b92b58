#include "utl_tuner.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxcHostSampleLag.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
constexpr const char* kSource = "SonderixGen3/utl_tuner";

// The printf format of each step of the octave, from A.
constexpr const char* kStepNames[12] = {"A %d", "A# %d", "B %d", "C %d", "C# %d", "D %d",
                                        "D# %d", "E %d", "F %d", "F# %d", "G %d", "G# %d"};

}  // namespace

double ovxTunerReference(double stored)
{
    const float sane = ovxCrackers::fixFloat(static_cast<float>(stored));
    return std::clamp(static_cast<double>(sane), OVX_TUNER_REFERENCE_MIN, OVX_TUNER_REFERENCE_MAX);
}

void buildNoteTable(ovxNote* table, double reference)
{
    std::memset(static_cast<void*>(table), 0, sizeof(ovxNote) * OVX_NOTE_COUNT);
    const double r = std::pow(2.0, 0.08333333333333333);
    for (int i = 0; i < OVX_NOTE_COUNT; ++i)
    {
        // r^i by square-and-multiply over the bits of i.
        double power = 1.0, square = r;
        for (int bits = i; bits != 0; bits >>= 1)
        {
            if (bits & 1)
                power *= square;
            square *= square;
        }
        table[i].frequency = reference * 0.0625 * power;
        // A player reads octaves as they are written, numbered afresh at each C (the low E string is
        // E 2, middle C is C 4), while the table starts at A 0: entries 0 to 2 (A, A#, B) end
        // octave 0 and entry 3 starts octave 1.
        std::snprintf(table[i].name, sizeof table[i].name, kStepNames[i % 12], (i + 9) / 12);
    }
}

template <typename T>
int ovxNearestNote(const ovxNote* table, T f)
{
    const float u = static_cast<float>(f);
    int l = 0;
    while (l < OVX_NOTE_COUNT && table[l].frequency < static_cast<double>(u))
        ++l;
    if (l == OVX_NOTE_COUNT)
        return OVX_NOTE_COUNT - 1;
    if (l == 0)
        return 0;
    // Nearest in pitch, not in hertz: the border between two notes is their geometric mean, a
    // quarter tone from each, so the deviation shown never exceeds 50 cents. A tone exactly on the
    // border goes to the lower note.
    const double v = static_cast<double>(u);
    return v * v <= table[l - 1].frequency * table[l].frequency ? l - 1 : l;
}
template int ovxNearestNote<float>(const ovxNote*, float);
template int ovxNearestNote<double>(const ovxNote*, double);

template <typename T>
T ovxCentsFrom(T f, T noteFrequency)
{
    if (f == noteFrequency)
        return T(0);
    const bool above = f > noteFrequency;
    T magnitude;
    if constexpr (std::is_same_v<T, float>)
    {
        const float ratio = above ? f / noteFrequency : noteFrequency / f;
        magnitude = static_cast<float>(1200.0 * static_cast<double>(logf(ratio)) / M_LN2);
    }
    else
    {
        const double ratio = above ? f / noteFrequency : noteFrequency / f;
        magnitude = 1200.0 * std::log(ratio) / M_LN2;
    }
    return above ? magnitude : -magnitude;
}
template float ovxCentsFrom<float>(float, float);
template double ovxCentsFrom<double>(double, double);

// ---- the chromatic tuner --------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
utl_tuner<tFLOAT, tQUALITYMODE>::utl_tuner(Sn_miscNativeAccess* engine)
    : Base(engine), m_fft(std::make_unique<FFTReal<tFLOAT>>(kFrame)),
      m_window(std::make_unique<AnalysisWindow<tFLOAT>>(kFrame)), m_preFilter(OVX_FILTER_EQUALIZER, 44100),
      m_highPass(OVX_FILTER_EQUALIZER, 44100), m_bandPass(OVX_FILTER_EQUALIZER, 44100)
{
    writeDefaults();
    m_frame.reallocate(kBufferLength);
    m_spectrum.reallocate(kBufferLength);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.reference = OVX_TUNER_REFERENCE_DEFAULT;
    this->m_preset.silence = 0;
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    switch (id)
    {
    case OVX_PARAM_TUNER_FEATURE2: return true;
    case OVX_PARAM_TUNER_NAME_SELECT: m_iNameSelector = std::clamp(i, 0, OVX_NOTE_COUNT - 1); return true;
    default: return Base::setParameter(id, f, i, b);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    switch (id)
    {
    case OVX_PARAM_TUNER_CENTS: *f = static_cast<float>(m_cents); return true;
    case OVX_PARAM_TUNER_NOTE: *i = m_iNote; return true;
    case OVX_PARAM_TUNER_CLARITY:
        m_clarity = static_cast<tFLOAT>(ovxCrackers::fixFloat(static_cast<float>(m_clarity)));
        *f = static_cast<float>(m_clarity);
        return true;
    default: return Base::getParameter(id, f, i, b);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::getStringParameter(int id, wxString* value)
{
    if (id != OVX_PARAM_TUNER_NAME)
        return false;
    const int selected = m_iNameSelector;
    m_iNameSelector = -1;
    if (value)
        *value = selected >= 0 ? wxString(this->m_notes[selected].name) : wxString();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_tuner<double, 1>::OnPrepare" : "utl_tuner<float, 0>::OnPrepare");
    m_fs = static_cast<tFLOAT>(this->getHostSampleRate());
    m_analysisRate = static_cast<tFLOAT>(ovxHostRateOf<tQUALITYMODE>(static_cast<double>(m_fs)));
    m_iAnalysisStep = ovxcSamplesPerHostSample(static_cast<double>(m_fs), static_cast<double>(m_analysisRate));
    m_iSinceAnalysed = 0;
    m_iFill = 0;
    m_coarseFrequency = 10;
    m_clock = 0.0;
    m_lastCrossing = -1.0;
    m_periodPeak = 0;
    m_drivePeak = 0;
    m_previous = 1;
    m_smoothed = 80;
    m_bandPass.initBandPass(m_fs, 10, 5);
    m_preFilter.initLowPass(m_fs, 600, tFLOAT(0.7f));
    m_highPass.initHighPass(m_fs, 35, tFLOAT(0.7f));
    this->prepareNotesAndSwitch();
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::analyse(const tFLOAT* x, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        const tFLOAT h = m_highPass.processBiquad(m_preFilter.processBiquad(ovxTunerInput(x[n]), 0), 0);
        if (++m_iSinceAnalysed >= m_iAnalysisStep)
        {
            m_iSinceAnalysed = 0;
            m_frame.data[m_iFill++] = h;
            if (m_iFill == kFrame)
                analyseSpectrum();
        }
        const tFLOAT p = m_bandPass.processBiquad(h, 0);
        m_periodPeak = std::max(m_periodPeak, static_cast<tFLOAT>(std::fabs(p)));
        m_drivePeak = std::max(m_drivePeak, static_cast<tFLOAT>(std::fabs(h)));

        // An upward zero crossing, placed between the two samples by linear interpolation.
        if (p > 0 && !(m_previous >= 0) && p - m_previous > 0)
        {
            double position;
            if constexpr (std::is_same_v<tFLOAT, float>)
                position = m_clock + static_cast<double>((0.0f - m_previous) / (p - m_previous));
            else
                position = m_clock + (0.0 - m_previous) / (p - m_previous);
            if (m_lastCrossing >= 0.0)
            {
                double period = position - m_lastCrossing;
                if (period <= 1.0)
                    period = 1.0;
                // A tenth of the new period's frequency into the smoothed one, the weights in single
                // precision in both builds.
                tFLOAT candidate;
                if constexpr (std::is_same_v<tFLOAT, float>)
                    candidate = 0.1f * static_cast<float>(static_cast<double>(m_fs) / period) + 0.9f * m_smoothed;
                else
                    candidate = static_cast<double>(0.1f) * (m_fs / period) + static_cast<double>(0.9f) * m_smoothed;
                // A period of silence is no pitch, however regular its crossings; nor is the band
                // pass ringing on by itself at its own centre once its input has stopped (its peak
                // gain is 1, so while a string drives it its input is at least as loud).
                if (candidate >= kLowest && candidate <= kHighest &&
                    m_periodPeak >= static_cast<tFLOAT>(OVX_TUNER_SILENCE_FLOOR) &&
                    m_drivePeak >= tFLOAT(0.25) * m_periodPeak)
                {
                    m_smoothed = candidate;
                    m_iNote = ovxNearestNote(this->m_notes, candidate);
                    m_cents = ovxCentsFrom<tFLOAT>(candidate, static_cast<tFLOAT>(this->m_notes[m_iNote].frequency));
                }
            }
            m_lastCrossing = position;
            m_periodPeak = 0;
            m_drivePeak = 0;
        }
        m_previous = p;
        m_clock += 1.0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::analyseSpectrum()
{
    tFLOAT* frame = m_frame.data;
    tFLOAT* s = m_spectrum.data;
    if (ovxTunerHearsSilence(frame, kFrame))
    {
        // A frame of silence holds no peak: the band pass stays where it is.
        m_coarseFrequency = 0;
        m_clarity = 0;
        m_iFill = 0;
        return;
    }
    m_window->apply(frame, frame, 1, 0);
    m_fft->forwardTransform(s, frame);

    // The strongest bin weighted by 1/k; a peak that does not stand 16 times above the bin at half
    // its frequency may be a harmonic, so the search looks again below three quarters of it.
    int limit = kHalf;
    int first = 0;
    int peak = 0;
    for (int pass = 0; pass < 4; ++pass)
    {
        int a = 0;
        tFLOAT best = 0;
        for (int k = 1; k < limit; ++k)
        {
            const tFLOAT v = std::sqrt(s[k] * s[k] + s[kHalf + k] * s[kHalf + k]) / static_cast<tFLOAT>(k);
            s[k] = v;
            if (v > best)
            {
                best = v;
                a = k;
            }
        }
        if (pass == 0)
            first = a;
        if (best > tFLOAT(16) * s[a / 2])
        {
            peak = a;
            break;
        }
        if (pass == 3)
        {
            peak = first;
            break;
        }
        limit = static_cast<int>(0.75f * static_cast<float>(a));
    }

    const tFLOAT F = static_cast<tFLOAT>(peak) * tFLOAT(1.0 / 8192.0) * m_analysisRate * tFLOAT(0.5);
    m_coarseFrequency = F;
    auto magnitude = [s](int j) { return std::sqrt(s[j] * s[j] + s[kHalf + j] * s[kHalf + j]); };
    const tFLOAT above = magnitude(peak);
    const tFLOAT below = magnitude(peak / 2);
    if (above > 0 && below > 0)
    {
        if constexpr (std::is_same_v<tFLOAT, float>)
            m_clarity = logf(1.0f + above / below);
        else
            m_clarity = std::log(1.0 + above / below);
    }
    else
        m_clarity = 0;
    if (F > tFLOAT(kLowest))
        m_bandPass.setFrequency(F);
    m_iFill = 0;
}

template class utl_tuner<float, 0>;
template class utl_tuner<double, 1>;

void utl_tuner_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_tuner", utl_tuner, OVX_CATEGORY_TOOLS);
}
