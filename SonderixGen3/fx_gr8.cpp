/*
 * Runs the equaliser's eight filters in series and keeps two views of each band's gain: the knob's
 * own value in the preset block and the scaled one in the live filter. setParameter is where the
 * two part, with filterGainDb working out the scaled gain. OnPrepare first designs the filters
 * from the block, then sends the stored gains down that same path, so a loaded preset and a turned
 * knob end in the same filter gain.
 */
#include "fx_gr8.h"

#include "Snd3FilterBands.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_gr8";

struct BandDefault
{
    float frequency, q;
    std::int32_t type;
    float boost, cut;
};
// The last two numbers of a row are the boost and cut scales: at 1400 Hz a knob at +10 dB gives 3
// dB, one at -10 dB gives -15 dB.
constexpr BandDefault kDefaults[8] = {
    {115.0f, 0.5f, OVX_FILTER_LOW_SHELF, 1.0f, 1.0f},   {250.0f, 0.5f, OVX_FILTER_EQUALIZER, 0.5f, 0.5f},
    {500.0f, 0.7f, OVX_FILTER_EQUALIZER, 0.5f, 1.0f},   {700.0f, 1.0f, OVX_FILTER_EQUALIZER, 0.5f, 1.0f},
    {1000.0f, 0.5f, OVX_FILTER_EQUALIZER, 0.3f, 1.0f},  {1400.0f, 1.4f, OVX_FILTER_EQUALIZER, 0.3f, 1.5f},
    {2800.0f, 0.33f, OVX_FILTER_EQUALIZER, 0.5f, 0.5f}, {6200.0f, 0.5f, OVX_FILTER_HIGH_SHELF, 1.0f, 1.0f},
};
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_gr8<tFLOAT, tQUALITYMODE>::fx_gr8(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_gr8<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    for (int n = 0; n < kBands; ++n)
    {
        const BandDefault& d = kDefaults[n];
        snd3SetFilterRecord(this->m_preset.band[n], d.frequency, 0.0f, d.q, d.type);
        this->m_preset.boostScale[n] = d.boost;
        this->m_preset.cutScale[n] = d.cut;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
float fx_gr8<tFLOAT, tQUALITYMODE>::filterGainDb(int band, float g) const
{
    // Tested before the sign, since a NaN fails g >= 0 and would pick the cut scale; setParameter
    // sees the NaN and leaves the filter as it is.
    if (std::isnan(g))
        return g;
    // Knob and scale are held separately, so no block can ask for more than 24 x 2 = 48 dB either
    // way.
    const float knob = ovxcKnobValue(g, -kKnobDb, kKnobDb);
    const float stored = g >= 0.0f ? this->m_preset.boostScale[band] : this->m_preset.cutScale[band];
    return knob * ovxcKnobValue(stored, 0.0f, kMaxScale);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_gr8<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_gr8");
    const tFLOAT rate = tFLOAT(this->getHostSampleRate());
    for (int n = 0; n < kBands; ++n)
    {
        // A copy, so the sanitised gain serves the design only and the block is left to the second
        // loop.
        ovxcFilterRecord unscaled = this->m_preset.band[n];
        unscaled.gainDb = ovxCrackers::fixFloat(unscaled.gainDb);
        // Another type (a module preset loaded or reset while playing) starts from silence.
        ovxcRedesign(m_filters[n], [&](Filter& filter) { snd3DesignFromRecord(filter, rate, unscaled); });
        ovxcClearNonFinite(m_filters[n]);
    }
    // Must follow the designs, which used the unscaled gains: this pass replaces them with the
    // scaled ones in the bands that are not off.
    for (int n = 0; n < kBands; ++n)
        this->setFloat(snd3BandIds::gain[n], ovxCrackers::fixFloat(this->m_preset.band[n].gainDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_gr8<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        // Each band works through the whole block in place, so the next one reads its output.
        for (Filter& filter : m_filters)
            for (int i = 0; i < frames; ++i)
                if (snd3IsFinite(x[i]))  // a sample that is not a number settles in no filter
                    x[i] = filter.processBiquad(x[i], c);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_gr8<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    for (int n = 0; n < kBands; ++n)
        if (id == snd3BandIds::gain[n])
        {
            // Stored unscaled, so that a saved and reloaded gain is not scaled twice.
            this->m_preset.band[n].gainDb = f;
            const float gain = filterGainDb(n, f);
            // A band stored as type 0 is off, its filter the neutral one whatever its gain.
            if (!std::isnan(gain) && this->m_preset.band[n].type != OVX_FILTER_OFF)
                m_filters[n].setGainDb(tFLOAT(gain));
            return true;
        }
    return false;
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_gr8<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    // Frequencies are answered here but not accepted by setParameter; the panel reads them for its
    // tips.
    for (int n = 0; n < kBands; ++n)
    {
        if (id == snd3BandIds::gain[n])
            *f = ovxCrackers::fixFloat(this->m_preset.band[n].gainDb);
        else if (id == snd3BandIds::frequency[n])
            *f = ovxCrackers::fixFloat(this->m_preset.band[n].frequency);
        else
            continue;
        return true;
    }
    return false;
}

template <typename tFLOAT, int tQUALITYMODE>
wxWindow* fx_gr8<tFLOAT, tQUALITYMODE>::attachFilterEditor(wxWindow* page, int band)
{
    if (band < 0 || band >= kBands)
        return nullptr;
    return ovxFilterEditorAccess::attach(page, this, &this->m_preset.band[band], &m_filters[band], 1, kBandEditFlags);
}

void fx_gr8_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_gr8", fx_gr8, OVX_CATEGORY_EFFECTS);
}

// The member bodies are in this file, so another pair of template arguments needs a line here and
// an extern one in the header.
template class fx_gr8<float, 0>;
template class fx_gr8<double, 1>;
