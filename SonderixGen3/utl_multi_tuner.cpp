/*
 * Input samples are filtered and decimated in analyse into a sliding history, and each time that
 * history is full analyseStrings turns it into one magnitude spectrum from which all six strings
 * are measured. The results, m_cents and m_ratio, stay until the next analysis and are read
 * through getParameter. OnPrepare must run first, since it derives the filters, the decimation and
 * the hop from the host rate and resets the fill count. Notes are looked up afresh in each
 * analysis, so a changed note counts from the next one without a new OnPrepare.
 */
#include "utl_multi_tuner.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
constexpr const char* kSource = "SonderixGen3/utl_multi_tuner";
constexpr float kSearchSpan = 1.02f;  // a string's window: its note / 1.02 .. its note x 1.02
constexpr float kSideFactor = 0.66f;  // the string ratio's neighbours: v x 0.66 and v / 0.66
constexpr float kNoDenominator = 1000.0f;
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
utl_multi_tuner<tFLOAT, tQUALITYMODE>::utl_multi_tuner(Sn_miscNativeAccess* engine)
    : Base(engine), m_fft(std::make_unique<FFTReal<tFLOAT>>(kHistory)),
      m_window(std::make_unique<AnalysisWindow<tFLOAT>>(kHistory)), m_preFilter(OVX_FILTER_EQUALIZER, 44100),
      m_highPass(OVX_FILTER_EQUALIZER, 44100), m_decimationLowPass(OVX_FILTER_EQUALIZER, 44100)
{
    writeDefaults();
    m_history.reallocate(kBufferLength);
    m_windowed.reallocate(kBufferLength);
    m_spectrum.reallocate(kBufferLength);
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_multi_tuner<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.reference = OVX_TUNER_REFERENCE_DEFAULT;
    this->m_preset.silence = 0;
    for (int s = 0; s < OVX_STRING_COUNT; ++s)
        this->m_preset.notes[s] = kStandardTuning[s];
}

// ---- parameters ---------------------------------------------------------------------------------

namespace
{
// The string s = 0..5 whose id this is among the ids first, first + step, ...; -1 for none.
int stringOf(int id, int first, int step)
{
    // Note and cents ids interleave, hence their step of 2. For notes (first = 212) id 216 gives
    // offset 4 and string 2, id 215 has an odd offset and is rejected, and the ratio id 224 gives
    // 12 / 2 = 6, which the range test turns away.
    const int offset = id - first;
    if (offset < 0 || offset % step != 0 || offset / step >= OVX_STRING_COUNT)
        return -1;
    return offset / step;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
bool utl_multi_tuner<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    // A string's note, held to the table and "-": the panel's step buttons stop at both ends.
    if (const int s = stringOf(id, ovxStringNoteId(0), 2); s >= 0)
    {
        this->m_preset.notes[s] = std::clamp(i, 0, OVX_NO_NOTE);
        return true;
    }
    return Base::setParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_multi_tuner<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    if (const int s = stringOf(id, ovxStringCentsId(0), 2); s >= 0)
    {
        *f = static_cast<float>(m_cents[s]);
        return true;
    }
    // stringNote clamps on reading, so an out-of-range index in the preset block reads as the
    // nearest valid one while the stored value stays as it is.
    if (const int s = stringOf(id, ovxStringNoteId(0), 2); s >= 0)
    {
        *i = stringNote(s);
        return true;
    }
    if (const int s = stringOf(id, ovxStringRatioId(0), 1); s >= 0)
    {
        *f = static_cast<float>(m_ratio[s]);
        return true;
    }
    return Base::getParameter(id, f, i, b);
}

template <typename tFLOAT, int tQUALITYMODE>
bool utl_multi_tuner<tFLOAT, tQUALITYMODE>::getStringParameter(int id, wxString* value)
{
    const int s = stringOf(id, ovxStringNoteId(0), 2);
    if (s < 0)
        return false;
    if (value)
        *value = wxString(this->m_notes[stringNote(s)].name);
    return true;
}

// ---- processing ---------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void utl_multi_tuner<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "utl_multi_tuner<double, 1>::OnPrepare"
                                          : "utl_multi_tuner<float, 0>::OnPrepare");
    std::fill(std::begin(m_cents), std::end(m_cents), tFLOAT(0));
    std::fill(std::begin(m_ratio), std::end(m_ratio), tFLOAT(0));
    // An empty history delays the first result: at 44.1 kHz it takes 8192 x 8 = 65536 input
    // samples, about 1.5 s.
    m_iFill = 0;
    m_iAnalyses = 0;
    const float fs = this->getHostSampleRate();
    m_preFilter.initLowPass(fs, 600, tFLOAT(0.7f));
    m_highPass.initHighPass(fs, 80, tFLOAT(0.7f));
    // About 5 kHz after decimation: 8 at 44.1 kHz, 9 at 48 kHz, 35 at 176.4 kHz.
    m_iDecimation = std::max(1, static_cast<int>(std::floor(fs / 5000.0f)));
    m_decimatedRate = fs / static_cast<float>(m_iDecimation);
    // Limits the band before samples are dropped. For host rates from 5 kHz up the decimated rate
    // is at least 5 kHz, so this corner lies at or below half of it.
    m_decimationLowPass.initLowPass(fs, 2500, tFLOAT(0.7f));
    m_iCountdown = m_iDecimation;
    // At 44.1 kHz this is 8192 / 8 / 4 = 256 decimated samples, or 2048 at the input; at 48 kHz
    // integer division gives 227, or 2043 at the input.
    m_iHop = std::max(1, kHistory / m_iDecimation / 4);
    this->prepareNotesAndSwitch();
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_multi_tuner<tFLOAT, tQUALITYMODE>::analyse(const tFLOAT* x, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        // The filters see every input sample, including those that decimation drops, because they
        // are set up for the host rate.
        const tFLOAT b = m_highPass.processBiquad(m_preFilter.processBiquad(ovxTunerInput(x[n]), 0), 0);
        const tFLOAT y = m_decimationLowPass.processBiquad(b, 0);
        if (--m_iCountdown > 0)
            continue;
        m_iCountdown = m_iDecimation;
        m_history.data[m_iFill++] = y;
        if (m_iFill == kHistory)
        {
            analyseStrings();
            // The history slides by one hop: the next analysis comes after hop more samples.
            std::memmove(m_history.data, m_history.data + m_iHop,
                         sizeof(tFLOAT) * static_cast<std::size_t>(kHistory - m_iHop));
            // Refilling starts behind the kept part, at 8192 - 256 = 7936 for a hop of 256. A hop
            // of at least 1 ensures there is room before the next write.
            m_iFill -= m_iHop;
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void utl_multi_tuner<tFLOAT, tQUALITYMODE>::analyseStrings()
{
    if (ovxTunerHearsSilence(m_history.data, kHistory))
    {
        // Silence: no string sounds, so none stands out and none is off.
        std::fill(std::begin(m_cents), std::end(m_cents), tFLOAT(0));
        std::fill(std::begin(m_ratio), std::end(m_ratio), tFLOAT(0));
        ++m_iAnalyses;
        return;
    }
    // The window writes to a second buffer, because the kept part of the history is needed again
    // unwindowed in the next analysis.
    m_window->apply(m_history.data, m_windowed.data, 1, 0);
    tFLOAT* X = m_spectrum.data;
    m_fft->forwardTransform(X, m_windowed.data);
    // Magnitudes of bins 1..4095 in place of their real parts; X[0] stays the real part of bin 0.
    for (int k = 1; k < kHalf; ++k)
        X[k] = std::sqrt(X[k] * X[k] + X[kHalf + k] * X[kHalf + k]);
    const tFLOAT* M = X;
    const float K = m_decimatedRate;
    const float binsPerHz = 8192.0f / K;

    for (int s = 0; s < OVX_STRING_COUNT; ++s)
    {
        const double nominal = this->m_notes[stringNote(s)].frequency;
        // The window: the note truncated to whole hertz, 2 % either side, within the spectrum.
        const float t = static_cast<float>(std::trunc(nominal));
        // At a decimated rate of 5512.5 Hz there are about 1.486 bins per hertz, so a 110 Hz note
        // gives bins 160 to 167. Rounding outwards keeps the window from shrinking below the 2 %
        // on low notes, where few bins fall into it.
        const int lower = std::max(1, static_cast<int>(std::floor(t / kSearchSpan * binsPerHz)));
        const int upper = std::min(kHalf - 1, static_cast<int>(std::ceil(t * kSearchSpan * binsPerHz)));
        if (nominal <= 0.0 || lower > upper)
        {
            // No note, or one beyond what the decimated spectrum holds: nothing to measure.
            m_cents[s] = 0;
            m_ratio[s] = 0;
            continue;
        }

        tFLOAT weighted = 0, sum = 0;
        for (int k = lower; k <= upper; ++k)
        {
            weighted += static_cast<tFLOAT>(k) * M[k];
            sum += M[k];
        }
        // The centroid is a fractional bin, finer than the bin spacing of about 0.67 Hz at 44.1
        // kHz. With sum 0 the division gives NaN, which fails each comparison below; hence the
        // negated test.
        tFLOAT v = weighted / sum;
        if (!(sum > 0 && v >= static_cast<tFLOAT>(lower) && v <= static_cast<tFLOAT>(upper)))
            v = static_cast<tFLOAT>(upper);  // no energy in the window

        // For v = 163.5 the neighbours are bins 107 and 247, and the numerator is read at bin 163.
        const int below = std::max(1, static_cast<int>(std::floor(tFLOAT(kSideFactor) * v)));
        const int above = std::min(kHalf - 1, static_cast<int>(std::floor(v / tFLOAT(kSideFactor))));
        const tFLOAT sides = M[below] + M[above];
        m_ratio[s] = sides != 0 && !std::isnan(sides) ? M[static_cast<int>(v)] / sides : tFLOAT(kNoDenominator);

        // At 44.1 kHz, v = 163.5 gives 163.5 x 5512.5 / 8192 = 110.02 Hz, about 0.3 cents above a
        // 110 Hz note.
        const tFLOAT measured = v * static_cast<tFLOAT>(K) * tFLOAT(1.0 / 8192.0);
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            const float n = static_cast<float>(nominal);
            // The larger value is divided by the smaller, so the logarithm is not negative and the
            // sign is put back below: 1 % sharp gives about 17.2 cents.
            const float ratio = measured > n ? measured / n : n / measured;
            const float magnitude = static_cast<float>(1200.0 * std::log(static_cast<double>(ratio)) / M_LN2);
            m_cents[s] = measured == n ? 0.0f : (measured > n ? magnitude : -magnitude);
        }
        else
            m_cents[s] = ovxCentsFrom<double>(measured, nominal);
    }
    ++m_iAnalyses;
}

// The header declares both as extern templates, so these lines supply the code that other sources
// link to.
template class utl_multi_tuner<float, 0>;
template class utl_multi_tuner<double, 1>;

void utl_multi_tuner_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_multi_tuner", utl_multi_tuner, OVX_CATEGORY_TOOLS);
}
