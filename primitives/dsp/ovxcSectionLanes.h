#pragma once
// A cascade of generic-filter sections over a run, every section of every stream on a vector lane
// of its own: at each step all lanes take one step at once, section k on the sample two steps
// behind section k - 1, so one vector step moves the whole cascade on by a sample and the
// recursions of all sections overlap. A first-order section runs on the biquad's lane body with
// its missing terms multiplied out to exact zeros; every lane gives the bits of the section's
// single step (processBiquad or processFirstOrder), each result narrowed to V before the next
// section takes it. Kernels for the baseline and the AVX2 unit, chosen per call by ovxVectorUnit.
//
// Audio thread; no allocation, no lock. Histories are read from the filters and put back.

#include "ovxcGenfilter.h"

// One section of a cascade: per stream, the filter and its history slot; run as biquad or first order.
template <typename tFILTER, int tSTREAMS>
struct ovxcCascadeSection
{
    tFILTER* filter[tSTREAMS];
    int slot[tSTREAMS];
    bool biquad;
};

// Runs `count` sections in order over `n` samples of tSTREAMS streams (1 or 2) in place; any
// `n`, any count. Gives what the sections' single steps give, sample by sample, stream by stream.
template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesRun(const ovxcCascadeSection<tFILTER, tSTREAMS>* sections, int count,
                         V* const (&y)[tSTREAMS], int n) noexcept;

// The same after a head section over 2 x tSTREAMS streams whose two halves go on into the
// sections as one: head stream c takes a[c], head stream tSTREAMS + c takes y[c], and the first
// section takes (result c x first) x second + result tSTREAMS + c in V's precision, as that mix
// written out between a head run and a cascade run would give it. The results go to y; a is only
// read. At least one section.
template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesMergeRun(const ovxcCascadeSection<tFILTER, 2 * tSTREAMS>& head, V first, V second,
                              const ovxcCascadeSection<tFILTER, tSTREAMS>* sections, int count,
                              V* const (&a)[tSTREAMS], V* const (&y)[tSTREAMS], int n) noexcept;

// Two cascades side by side in the lanes of one run, so that their recursions overlap: `first`
// over the streams y and `second` over the streams z, each in place, each sample as
// ovxcSectionLanesRun gives it. Cascades that together take more than two registers run one
// after the other.
template <typename V, typename tFILTER, int tSTREAMS>
void ovxcSectionLanesPairRun(const ovxcCascadeSection<tFILTER, tSTREAMS>* first, int firstCount,
                             V* const (&y)[tSTREAMS], const ovxcCascadeSection<tFILTER, tSTREAMS>* second,
                             int secondCount, V* const (&z)[tSTREAMS], int n) noexcept;
