#pragma once
// A potentiometer network in an amplifier's signal path: a pot R whose wiper splits the signal,
// with a capacitor C and an optional resistor X around it. One first-order filter stands for the
// capacitor; the wiper moves its corner and the weights of the filtered and the unfiltered part.
// Type 0, the common one, is a volume pot with a bright capacitor across its upper leg.
//
//   type 0: high pass; C (and X, when > 0) across the upper leg     y = f + (x - f) m_mix   (process)
//   type 1: low pass; X in series with the upper leg, C wiper-ground y = x m_upperRatio + f m_lowerRatio
//   type 4: no filter change; X across the lower leg                  m_shuntResistance
//   type 5: low pass R C blended by the pot                          y = f + (x - f) m_upperRatio
//   types 2, 3: only the muted flag
// (f: the filter's first-order output for the input x.)
//
// Threads: one owner; setup and the position setters on its preparation or parameter path, the
// per-sample steps on the audio thread. Nothing here allocates.

#include "ovxCrackers.h"
#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
class ovxcSignalSplit
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // The filter at its defaults, everything else zero: set up before processing.
    ovxcSignalSplit();
    virtual ~ovxcSignalSplit() = default;

    // Full configuration: R and X in ohms (X <= 0: none), C in farads, the wiper at `position`
    // (0..1), a log pot (taper ratio 0.1) or a linear one, network type 0..5. Filter history kept.
    void setup(tFLOAT sampleRate, tFLOAT R, tFLOAT C, tFLOAT position, tFLOAT X, bool logTaper, int type);
    // setup with a 1 MOhm pot, no X and 1 nF.
    void setupDefault(tFLOAT sampleRate, tFLOAT position, bool logTaper, int type);

    // Moves the wiper (0..1): corner, filter level and weights. No sanitising: owners pass
    // sanitised knob values.
    void setPosition(tFLOAT position);
    // setPosition of a knob on the 0..10 scale (times the single-precision 0.1).
    void setPosition10(tFLOAT knob) { setPosition(knob * tFLOAT(0.1f)); }

    // Audio thread, channel 0 or 1: a type-0 network.
    tFLOAT process(tFLOAT x, int channel) noexcept
    {
        const tFLOAT f = m_filter.processFirstOrder(x, channel);
        return f + (x - f) * m_mix;
    }

    // Audio thread: a type-1 network (direct part plus filtered part).
    tFLOAT processWeighted(tFLOAT x, int channel) noexcept
    {
        const tFLOAT f = m_filter.processFirstOrder(x, channel);
        return x * m_upperRatio + f * m_lowerRatio;
    }

    // Audio thread: a type-5 network (the low pass blended towards the input).
    tFLOAT processBlend(tFLOAT x, int channel) noexcept
    {
        const tFLOAT f = m_filter.processFirstOrder(x, channel);
        return f + (x - f) * m_upperRatio;
    }

    // Owners read the filter, the weights and the muted flag directly.
    Filter m_filter;
    tFLOAT m_sampleRate;
    tFLOAT m_potResistance;     // R, ohms
    tFLOAT m_extraResistance;   // X, ohms; <= 0 means none
    tFLOAT m_capacitance;       // C, farads
    tFLOAT m_mix;               // setup stores the position here; type 0: weight of the input
    tFLOAT m_taper;             // 0.1 for a log pot, -1 for a linear one
    int m_splitType;
    tFLOAT m_lowerRatio;        // type 1: weight of the filtered part
    tFLOAT m_upperRatio;        // type 1: weight of the input; type 5: blend towards the input
    bool m_atZero;              // muted: the last position (before the taper) was at most 0.001
    tFLOAT m_shuntResistance;   // type 4: lower leg in parallel with X, ohms
};

extern template class ovxcSignalSplit<float, 0>;
extern template class ovxcSignalSplit<double, 1>;
