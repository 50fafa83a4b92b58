// A module preset loaded over a playing module, as its panel loads a file or resets the module,
// with another type on one of the filters its preparation designs from the block: the table below
// names every such filter of the preamps, amps, power amps and effects that keep their filters'
// histories through a preparation.

#include "amp_01.h"
#include "chorus.h"
#include "fx_02.h"
#include "fx_03.h"
#include "fx_auto_swell.h"
#include "fx_vcl2.h"
#include "fx_volume.h"
#include "ovxDspInstances.h"
#include "ovxModuleTestRig.h"
#include "ped_qtm01.h"
#include "ped_tolbek.h"
#include "power_01.h"
#include "power_02.h"
#include "pre_01.h"
#include "pre_02.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

namespace
{
template <typename T>
class PresetLoadFilters : public ::testing::Test
{
};
TYPED_TEST_SUITE(PresetLoadFilters, ovxSampleTypes);

struct FilterInBlock
{
    const char* module;
    std::size_t record;     // the filter record's offset in the module's block
    const char* filter;
    std::size_t blend = 0;  // where nonzero, a float set to `blendValue` so the filter is heard
    float blendValue = 0;
    double limitDb = 3.0;
    double cornerLimitDb = 3.0;  // the same, for a corner loaded far down
};

constexpr std::size_t kChorusColouring = offsetof(CHORUS_BLOCK, settings) + offsetof(ovxcChorusRecord, coloring);
constexpr std::size_t kChorusFilter = offsetof(CHORUS_BLOCK, settings) + offsetof(ovxcChorusRecord, coloringFilter);
constexpr std::size_t kRecord = sizeof(ovxcFilterRecord);

const FilterInBlock kFilters[] = {
    {"pre_01", offsetof(PRE_01_DATA, preShape), "pre-shape"},
    // The tube stages after it take a moment to let go of what the low-pass shelf drove into them:
    // from it to the low pass 4.0 dB over in the mix-down engine at 44.1 kHz.
    {"pre_01", offsetof(PRE_01_DATA, postShape), "post-shape", 0, 0, 4.5},
    {"pre_02", offsetof(PRE_02_DATA, tubePreShape), "tube pre-shape"},
    {"pre_02", offsetof(PRE_02_DATA, diodePreShape), "diode pre-shape"},
    {"pre_02", offsetof(PRE_02_DATA, tubePostShape), "tube post-shape"},
    {"pre_02", offsetof(PRE_02_DATA, diodePostShape2), "diode post-shape 2"},
    {"pre_02", offsetof(PRE_02_DATA, diodePostShape1), "diode post-shape 1"},
    {"amp_01", offsetof(Amp01PresetBlock, inputFilter), "input"},
    {"amp_01", offsetof(Amp01PresetBlock, diodeHighPass), "diode high pass"},
    {"amp_01", offsetof(Amp01PresetBlock, diodeLowPass), "diode low pass"},
    {"amp_01", offsetof(Amp01PresetBlock, diodePostFilter), "diode post"},
    {"amp_01", offsetof(Amp01PresetBlock, outputMidFilter), "output mid"},
    {"amp_01", offsetof(Amp01PresetBlock, character), "character"},
    {"amp_01", offsetof(Amp01PresetBlock, diodeGainFilter), "diode gain"},
    {"amp_01", offsetof(Amp01PresetBlock, tubeGainFilter), "tube gain"},
    {"power_01", offsetof(Power01PresetBlock, postCharacter), "post character"},
    {"power_01", offsetof(Power01PresetBlock, preCharacter), "pre character"},
    {"power_02", offsetof(Power02PresetBlock, shapeFilter), "shape"},
    {"power_02", offsetof(Power02PresetBlock, cleanFilter), "clean"},
    {"power_02", offsetof(Power02PresetBlock, normalFilter), "normal"},
    {"fx_volume", offsetof(FX_VOLUME_BLOCK, lowsColour), "lows colouring"},
    {"fx_volume", offsetof(FX_VOLUME_BLOCK, highsColour), "highs colouring"},
    {"fx_volume", offsetof(FX_VOLUME_BLOCK, ambience), "ambience A"},
    {"fx_volume", offsetof(FX_VOLUME_BLOCK, ambience) + kRecord, "ambience B"},
    {"fx_volume", offsetof(FX_VOLUME_BLOCK, ambience) + 2 * kRecord, "ambience C"},
    {"ped_tolbek", offsetof(PED_TOLBEK_DATA, preShape), "pre-shape"},
    // Behind the clipping stages and the tone stack, a square wave at full scale: made a 1 Hz band at
    // +12 dB, Q 2, the post filter started from silence under it rings 5.3 dB over in the real-time
    // engine at 96 kHz.
    {"ped_tolbek", offsetof(PED_TOLBEK_DATA, post), "post", 0, 0, 3.0, 6.0},
    {"ped_qtm01", offsetof(PED_QTM01_DATA, filter1), "post filter 1"},
    {"ped_qtm01", offsetof(PED_QTM01_DATA, filter2), "post filter 2"},
    {"ped_qtm01", offsetof(PED_QTM01_DATA, filter3), "post filter 3"},
    {"ped_qtm01", offsetof(PED_QTM01_DATA, filter4), "post filter 4"},
    {"fx_vcl2", offsetof(FX_VCL2_BLOCK, elPanel), "EL panel"},
    {"fx_vcl2", offsetof(FX_VCL2_BLOCK, ldrSensitivity), "LDR sensitivity"},
    {"fx_auto_swell", offsetof(FX_AUTO_SWELL_BLOCK, modulationFilter), "modulation"},
    {"fx_02", offsetof(FX_02_BLOCK, echoFilter), "echo loop"},
    {"fx_03", offsetof(FX_03_BLOCK, settings) + offsetof(ovxcPhaserRecord, colourFilter), "colouring"},
    {"chorus", kChorusFilter, "colouring 1", kChorusColouring, 10.0f},
    {"chorus", kChorusFilter + kRecord, "colouring 2", kChorusColouring, 10.0f},
    {"chorus", kChorusFilter + 2 * kRecord, "colouring 3", kChorusColouring, 10.0f},
};
}  // namespace

// Each filter of the table made a 20 Hz band at +24 dB, Q 10 (the resonant low band whose history
// rings loudest under another design), loaded from each of the equaliser, the shelves, the passes
// and the low-pass shelf to each other under loud noise, at 44.1, 48 and 96 kHz, with the engine's
// fades: after the load the module plays within 3 dB of the loudest of the two designs held or
// started from rest (the power amps' and the optical compressor's dynamics take as long to settle
// after a load as at a start). The new design ran on the last samples of the old one, and rang out
// up to 60 dB over.
TYPED_TEST(PresetLoadFilters, APresetLoadedWhilePlayingStaysWithinItsFilterDesigns)
{
    using T = TypeParam;
    const int types[] = {OVX_FILTER_EQUALIZER, OVX_FILTER_LOW_SHELF, OVX_FILTER_HIGH_SHELF, OVX_FILTER_LOW_PASS,
                         OVX_FILTER_HIGH_PASS, OVX_FILTER_LOW_SHELF_LP};
    for (const float host : {44100.0f, 48000.0f, 96000.0f})
    {
        ovxModuleRig<T, ovxQualityMode<T>> rig{host};
        for (const FilterInBlock& f : kFilters)
        {
            ovxPresetLoadWhilePlaying<T, ovxQualityMode<T>> load(host, [&](int type) {
                auto m = rig.create(f.module);
                m->setChannelMode(2);
                ovxBytes block = ovxPresetBlockOf(*m);
                ovxPutFloat(block, f.record, 20.0f);
                ovxPutFloat(block, f.record + 4, 24.0f);
                ovxPutFloat(block, f.record + 8, 10.0f);
                ovxPutInt(block, f.record + 16, type);
                if (f.blend != 0)
                    ovxPutFloat(block, f.blend, f.blendValue);
                m->setPresetBlock(block.data(), int(block.size()));
                return m;
            });
            for (int from : types)
                for (int to : types)
                    if (from != to)
                    {
                        SCOPED_TRACE(testing::Message() << f.module << " at " << host << " Hz, the " << f.filter
                                                        << " filter, type " << from << " to " << to);
                        EXPECT_LT(load.overHeldOrStartedDb(from, to), f.limitDb);
                    }
        }
    }
}

// Each filter of the table loaded from a corner of 5 kHz (a low pass, a low shelf at +12 dB and an
// equaliser at +12 dB, Q 2) down to 1 Hz and to 10 Hz under loud noise, at 44.1 and 96 kHz, with the
// engine's fades: after the load the module plays within 3 dB of the loudest of the two corners held
// or started from rest. The far slower design ran on the last samples of the fast one and swung out
// for as long as it took to forget them.
TYPED_TEST(PresetLoadFilters, ACornerLoadedFarDownWhilePlayingStaysWithinItsDesigns)
{
    using T = TypeParam;
    struct Design
    {
        int type;
        float gainDb, q;
    };
    const Design designs[] = {
        {OVX_FILTER_LOW_PASS, 0.0f, 0.7f}, {OVX_FILTER_LOW_SHELF, 12.0f, 0.7f}, {OVX_FILTER_EQUALIZER, 12.0f, 2.0f}};
    for (const float host : {44100.0f, 96000.0f})
    {
        ovxModuleRig<T, ovxQualityMode<T>> rig{host};
        for (const FilterInBlock& f : kFilters)
            for (const Design& design : designs)
            {
                ovxPresetLoadWhilePlaying<T, ovxQualityMode<T>> load(host, [&](int hz) {
                    auto m = rig.create(f.module);
                    m->setChannelMode(2);
                    ovxBytes block = ovxPresetBlockOf(*m);
                    ovxPutFloat(block, f.record, float(hz));
                    ovxPutFloat(block, f.record + 4, design.gainDb);
                    ovxPutFloat(block, f.record + 8, design.q);
                    ovxPutInt(block, f.record + 16, design.type);
                    if (f.blend != 0)
                        ovxPutFloat(block, f.blend, f.blendValue);
                    m->setPresetBlock(block.data(), int(block.size()));
                    return m;
                });
                for (const int to : {1, 10})
                {
                    SCOPED_TRACE(testing::Message() << f.module << " at " << host << " Hz, the " << f.filter
                                                    << " filter, type " << design.type << " from 5 kHz to " << to
                                                    << " Hz");
                    EXPECT_LT(load.overHeldOrStartedDb(5000, to), f.cornerLimitDb);
                }
            }
    }
}
