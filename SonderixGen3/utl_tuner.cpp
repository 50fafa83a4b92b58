#include "utl_tuner.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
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

// A sample as the detector takes it: NaN is silence and anything beyond 60 dB over full scale is
// held there, so one damaged block cannot leave its filters holding NaN or infinity until the next
// prepare. The audio itself passes untouched.
template <typename T>
T detectorInput(T x)
{
    constexpr T kBound = 1000;
    if (std::fabs(x) <= kBound)
        return x;
    return std::isnan(x) ? T(0) : (x > 0 ? kBound : -kBound);
}
}  // namespace

double ovxTunerReference(double stored)
{
    const float sane = ovxCrackers::fixFloat(static_cast<float>(stored));
    return std::clamp(static_cast<double>(sane), OVX_TUNER_REFERENCE_MIN, OVX_TUNER_REFERENCE_MAX);
}

void buildNoteTable(ovxNote (&table)[OVX_NOTE_COUNT], double reference)
{
    std::memset(static_cast<void*>(table), 0, sizeof table);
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
        std::snprintf(table[i].name, sizeof table[i].name, kStepNames[i % 12], i / 12);
    }
}

template <typename T>
int ovxNearestNote(const ovxNote (&table)[OVX_NOTE_COUNT], T f)
{
    const float u = static_cast<float>(f);
    int l = 0;
    while (l < OVX_NOTE_COUNT && table[l].frequency < static_cast<double>(u))
        ++l;
    if (l == OVX_NOTE_COUNT)
        return OVX_NOTE_COUNT - 1;
    if (l == 0)
        return 0;
    if constexpr (std::is_same_v<T, float>)
        return std::fabs(static_cast<float>(table[l].frequency) - u) >=
                       std::fabs(static_cast<float>(table[l - 1].frequency) - u)
                   ? l - 1
                   : l;
    else
        return std::fabs(table[l].frequency - static_cast<double>(u)) >=
                       std::fabs(table[l - 1].frequency - static_cast<double>(u))
                   ? l - 1
                   : l;
}
template int ovxNearestNote<float>(const ovxNote (&)[OVX_NOTE_COUNT], float);
template int ovxNearestNote<double>(const ovxNote (&)[OVX_NOTE_COUNT], double);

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

// ---- construction and presets ---------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
utl_tuner<tFLOAT, tQUALITYMODE>::utl_tuner(Sn_miscNativeAccess* engine)
    : Core(engine), m_fft(std::make_unique<FFTReal<tFLOAT>>(kFrame)),
      m_window(std::make_unique<AnalysisWindow<tFLOAT>>(kFrame)), m_preFilter(OVX_FILTER_EQUALIZER, 44100),
      m_highPass(OVX_FILTER_EQUALIZER, 44100), m_bandPass(OVX_FILTER_EQUALIZER, 44100)
{
    std::memset(static_cast<void*>(&m_data), 0, sizeof m_data);
    setPresetBlock(nullptr, 0);
    m_frame.reallocate(kBufferLength);
    m_spectrum.reallocate(kBufferLength);
    // Until the first OnPrepare the table holds the notes of the stored reference.
    buildNoteTable(m_notes, ovxTunerReference(m_data.reference));
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    if (data)
    {
        std::memcpy(static_cast<void*>(&m_data), data,
                    static_cast<std::size_t>(std::clamp(size, 0, static_cast<int>(sizeof m_data))));
        return true;
    }
    m_data.reference = OVX_TUNER_REFERENCE_DEFAULT;
    m_data.silence = 0;
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
unsigned char* utl_tuner<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    auto* copy = new unsigned char[sizeof m_data];
    std::memcpy(copy, static_cast<const void*>(&m_data), sizeof m_data);
    return copy;
}

// ---- parameters ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    switch (id)
    {
    case OVX_PARAM_TUNER_SILENCE:
        m_data.silence = b ? ovxcRecordSwitch::kOn : 0;
        m_bSilence = b;
        return true;
    case OVX_PARAM_TUNER_FEATURE2:
        return true;  // the panel's noise button; nothing here depends on it
    case OVX_PARAM_TUNER_REFERENCE:
        m_data.reference = f;
        buildNoteTable(m_notes, ovxTunerReference(m_data.reference));
        return true;
    case OVX_PARAM_TUNER_NAME_SELECT:
        m_iNameSelector = std::clamp(i, 0, OVX_NOTE_COUNT - 1);
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_tuner<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    switch (id)
    {
    case OVX_PARAM_TUNER_SILENCE: *b = silenceStored(); return true;
    case OVX_PARAM_TUNER_FEATURE2: *b = false; return true;
    case OVX_PARAM_TUNER_CENTS: *f = static_cast<float>(m_cents); return true;
    case OVX_PARAM_TUNER_NOTE: *i = m_iNote; return true;
    case OVX_PARAM_TUNER_REFERENCE: *f = static_cast<float>(ovxTunerReference(m_data.reference)); return true;
    case OVX_PARAM_TUNER_CLARITY:
        m_clarity = static_cast<tFLOAT>(ovxCrackers::fixFloat(static_cast<float>(m_clarity)));
        *f = static_cast<float>(m_clarity);
        return true;
    default: return false;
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
        *value = selected >= 0 && selected < OVX_NOTE_COUNT ? wxString(m_notes[selected].name) : wxString();
    return true;
}

// ---- processing ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_tuner<double, 1>::OnPrepare" : "utl_tuner<float, 0>::OnPrepare");
    buildNoteTable(m_notes, ovxTunerReference(m_data.reference));
    m_fs = static_cast<tFLOAT>(this->getHostSampleRate());
    m_iFill = 0;
    m_coarseFrequency = 10;
    m_clock = 0.0;
    m_lastCrossing = -1.0;
    m_previous = 1;
    m_smoothed = 80;
    m_bandPass.initBandPass(m_fs, 10, 5);
    m_preFilter.initLowPass(m_fs, 600, tFLOAT(0.7f));
    m_highPass.initHighPass(m_fs, 35, tFLOAT(0.7f));
    this->setBool(OVX_PARAM_TUNER_SILENCE, silenceStored());
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    if (channels <= 0 || frames <= 0)
        return;
    // Only a panel shows what the detector finds; without one it rests where it stands.
    if (this->getPanel() != nullptr)
    {
        const tFLOAT* x = buffers[0].data;
        for (int n = 0; n < frames; ++n)
        {
            const tFLOAT h = m_highPass.processBiquad(m_preFilter.processBiquad(detectorInput(x[n]), 0), 0);
            m_frame.data[m_iFill++] = h;
            if (m_iFill == kFrame)
                analyseSpectrum();
            const tFLOAT p = m_bandPass.processBiquad(h, 0);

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
                    tFLOAT candidate;
                    if constexpr (std::is_same_v<tFLOAT, float>)
                        candidate = 0.1f * static_cast<float>(static_cast<double>(m_fs) / period) + 0.9f * m_smoothed;
                    else
                        candidate = static_cast<double>(0.1f) * (m_fs / period) + static_cast<double>(0.9f) * m_smoothed;
                    if (candidate >= kLowest && candidate <= kHighest)
                    {
                        m_smoothed = candidate;
                        m_iNote = ovxNearestNote(m_notes, candidate);
                        m_cents = ovxCentsFrom<tFLOAT>(candidate, static_cast<tFLOAT>(m_notes[m_iNote].frequency));
                    }
                }
                m_lastCrossing = position;
            }
            m_previous = p;
            m_clock += 1.0;
        }
    }
    if (m_bSilence)
        for (int c = 0; c < channels; ++c)
            std::fill(buffers[c].data, buffers[c].data + frames, tFLOAT(0));
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_tuner<tFLOAT, tQUALITYMODE>::analyseSpectrum()
{
    tFLOAT* frame = m_frame.data;
    tFLOAT* s = m_spectrum.data;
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

    const tFLOAT F = static_cast<tFLOAT>(peak) * tFLOAT(1.0 / 8192.0) * m_fs * tFLOAT(0.5);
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
