#pragma once
// The presence and resonance controls of a power amplifier's negative-feedback network: two
// first-order shelves on the fed-back signal. Presence lowers its treble (so the output gains
// treble), resonance lowers its bass. Corners and shelf gains follow from six components and the
// two pot positions.
//
// The owner writes sampleRate and the six components, then calls both setters; every setter
// redesigns both filters. Threads: setters on the owner's preparation or parameter path, process
// on the audio thread. Nothing here allocates.

#include "ovxCrackers.h"
#include "ovxcGenfilter.h"

template <typename tFLOAT, int tQUALITYMODE>
class ovxcPresence
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Both filters flat (a never-tuned network passes its input); components and positions zero.
    ovxcPresence();
    virtual ~ovxcPresence() = default;

    // Position 0..10 (stored as given, limited inside the tapers), then both filters redesigned.
    void setPresence(float position);
    void setResonance(float position);

    // Audio thread, channel 0 or 1: presence shelf, then resonance shelf.
    tFLOAT process(tFLOAT x, int channel) noexcept
    {
        const tFLOAT y = presenceFilter.processFirstOrderShelf(x, channel);
        return resonanceFilter.processFirstOrderShelf(y, channel);
    }

    Filter presenceFilter;          // low shelf from a low pass: the band above the corner scaled
    Filter resonanceFilter;         // high shelf from a high pass: the band below the corner scaled
    tFLOAT sampleRate;
    tFLOAT presenceResistance;      // R1: feedback divider's resistor to ground, ohms
    tFLOAT seriesResistance;        // R2: added to the lower leg for the resonance corner, ohms
    tFLOAT presencePotResistance;   // whole track of the presence pot, ohms
    tFLOAT presenceCapacitance;     // C1 with R1 sets the presence corner, farads
    tFLOAT resonancePotResistance;  // whole track of the resonance pot, ohms
    tFLOAT resonanceCapacitance;    // C2, farads
    tFLOAT presence;                // last position set, 0..10
    tFLOAT resonance;

private:
    void redesign();
};

extern template class ovxcPresence<float, 0>;
extern template class ovxcPresence<double, 1>;
