#pragma once
// Setting a filter's per-channel history from outside its sample steps: clearing it (always, or
// where a new design takes over), presetting it to a settled state (input history x, output history
// y) so a stage starts at rest, or moving a first-order section's history to an input held relative
// to a reference. Owner's configuration (or a stage's own step); no allocation.

#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPresetHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT x, tFLOAT y) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        filter.x1[channel] = filter.x2[channel] = x;
        filter.y1[channel] = filter.y2[channel] = y;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcClearHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    ovxcPresetHistory(filter, tFLOAT(0), tFLOAT(0));
}

// A design put in place of another while the filter plays (another type, or the other of its two
// sections): where `from` and `to` differ the history starts from silence, since the last samples
// of one design, run on by another, ring out far over anything either plays (a low shelf's or a
// resonant low band's by 20 to 90 dB). Equal, the history stays.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcClearHistoryOnNewDesign(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, int from, int to) noexcept
{
    if (from != to)
        filter.clearHistory();
}

// A corner brought down by more than two octaves at once while the filter plays (a slider's far
// end clicked, a module preset with a far lower corner loaded): the last samples of the faster
// design, run on by the far slower one, swing out for as long as it takes to forget them, many times
// over anything either design plays (a low pass taken from 5.6 kHz to 1 Hz under a 220 Hz note: six
// times full scale, for over a second). Its history starts from silence, as for another type; a
// corner moved up, or by less (a slider dragged), keeps it.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcClearHistoryOnSlowerDesign(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, double fromHz, double toHz) noexcept
{
    if (toHz > 0.0 && fromHz > 4.0 * toHz)
        filter.clearHistory();
}

// The filter designed anew by design(filter) while it may be playing (from its record, as a
// module preset is loaded over a running module): where the design's type changes, or its corner
// falls by more than two octaves, the history starts from silence, as above.
template <typename tFLOAT, int tQUALITYMODE, typename tDESIGN>
void ovxcRedesign(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tDESIGN&& design)
{
    const int was = filter.type;
    const double corner = static_cast<double>(filter.frequency);
    design(filter);
    ovxcClearHistoryOnNewDesign(filter, was, filter.type);
    ovxcClearHistoryOnSlowerDesign(filter, corner, static_cast<double>(filter.frequency));
}

// The first-order section's gain at 0 Hz: (gain0 + gain1) / (1 - pole); 0 for a pole at 1.
template <typename tFLOAT, int tQUALITYMODE>
double ovxcFirstOrderDcGain(const ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    const double rest = 1.0 - static_cast<double>(filter.pole);
    return rest != 0.0 ? (static_cast<double>(filter.gain0) + static_cast<double>(filter.gain1)) / rest : 0.0;
}

// A first-order section or a biquad of channel `channel` settled on a constant input u, as after a
// long run of it; returns the output it settles to (the next section's input).
template <typename tFLOAT, int tQUALITYMODE>
double ovxcSettleFirstOrder(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, int channel, double u) noexcept
{
    const double out = ovxcFirstOrderDcGain(filter) * u;
    filter.x1[channel] = filter.x2[channel] = static_cast<tFLOAT>(u);
    filter.y1[channel] = filter.y2[channel] = static_cast<tFLOAT>(out);
    return out;
}

template <typename tFLOAT, int tQUALITYMODE>
double ovxcSettleBiquad(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, int channel, double u) noexcept
{
    const double denominator = 1.0 + static_cast<double>(filter.na1) + static_cast<double>(filter.na2);
    const double numerator =
        static_cast<double>(filter.nb0) + static_cast<double>(filter.nb1) + static_cast<double>(filter.nb2);
    const double out = denominator != 0.0 ? numerator / denominator * u : 0.0;
    filter.x1[channel] = filter.x2[channel] = static_cast<tFLOAT>(u);
    filter.y1[channel] = filter.y2[channel] = static_cast<tFLOAT>(out);
    return out;
}

// A first-order section of channel `channel` fed from now on its input less `by`: its history moves
// so that it gives what it would have given for the input itself, less its gain at 0 Hz times `by`.
// Returns that output shift (what the next section's input moves by).
template <typename tFLOAT, int tQUALITYMODE>
double ovxcShiftFirstOrderHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, int channel, double by) noexcept
{
    const double out = ovxcFirstOrderDcGain(filter) * by;
    filter.x1[channel] = static_cast<tFLOAT>(static_cast<double>(filter.x1[channel]) - by);
    filter.x2[channel] = static_cast<tFLOAT>(static_cast<double>(filter.x2[channel]) - by);
    filter.y1[channel] = static_cast<tFLOAT>(static_cast<double>(filter.y1[channel]) - out);
    filter.y2[channel] = static_cast<tFLOAT>(static_cast<double>(filter.y2[channel]) - out);
    return out;
}
