// The module catalogue in its fixed stock order. Each module's source ends with its
// <module>_register function; a module joins the lists below, at its place in the stock order,
// when its source lands. The order is not sorted and must not be: stock indices are stored in
// programs and option files.

#include "Snd3Catalogue.h"

#include "amp_01.h"
#include "amp_03.h"
#include "amp_04.h"
#include "amp_05.h"
#include "amp_cobaltQR25.h"
#include "amp_ostrelPK12.h"
#include "amp_ostrelW15.h"
#include "amp_velkorLumen15.h"
#include "amp_sarnikVostel.h"
#include "chorus.h"
#include "compressor2.h"
#include "compressor_simple.h"
#include "compressor_tube.h"
#include "convolver.h"
#include "delay.h"
#include "eq8.h"
#include "flanger.h"
#include "fx_01.h"
#include "fx_02.h"
#include "fx_03.h"
#include "fx_auto_swell.h"
#include "fx_gr8.h"
#include "fx_noisegate.h"
#include "fx_octapus.h"
#include "fx_tremolo.h"
#include "fx_vcl2.h"
#include "fx_volume.h"
#include "limiter.h"
#include "noisegate2.h"
#include "ovxSplitter.h"
#include "reverb_2.h"
#include "reverb_3.h"
#include "speaker_01.h"
#include "stereo_delay.h"
#include "ovxcGenericNative.h"
#include "ped_dravel.h"
#include "ped_kelwah.h"
#include "ped_qtm01.h"
#include "ped_qtm03.h"
#include "ped_qtm04.h"
#include "ped_tolbek.h"
#include "power_01.h"
#include "power_02.h"
#include "power_03.h"
#include "power_04.h"
#include "power_05.h"
#include "power_06.h"
#include "power_velkorGlowcrest.h"
#include "power_velkorHeron25.h"
#include "power_velkorTorrent.h"
#include "pre_01.h"
#include "pre_02.h"
#include "pre_03.h"
#include "pre_04.h"
#include "pre_05.h"
#include "pre_06.h"
#include "pre_07.h"
#include "pre_08.h"
#include "pre_velkorGlowcrest.h"
#include "pre_velkorHeron25.h"
#include "pre_velkorKRQ.h"
#include "amp_velkorKRQ.h"
#include "amp_velkorIronvane.h"
#include "pre_velkorTorrent.h"
#include "treblebooster.h"
#include "vibrato.h"
#include "vsthost.h"
#include "wah.h"
#include "utl_fanalyzer.h"
#include "utl_levels.h"
#include "utl_multi_tuner.h"
#include "utl_stereo_levels.h"
#include "utl_tonestack.h"
#include "utl_tube.h"
#include "utl_tuner.h"
#include "amp_06.h"
#include "amp_07.h"
#include "amp_08.h"
#include "amp_09.h"
#include "amp_velkorGlowcrest.h"
#include "amp_velkorHeron25.h"
#include "amp_10.h"
#include "amp_velkorOpaline40.h"
#include "amp_velkorTorrent.h"
#include "amp_velkorTorrentplus.h"

#include <iterator>

namespace
{
// Stock indices 0 to 62, one line each.
const ovxModuleRegisterFunction kModulesBeforeSplitters[] = {
    noisegate2_register,  //  0 noisegate2
    fx_vcl2_register,  //  1 fx_vcl2
    vsthost_register,  //  2 vsthost
    fx_volume_register,  //  3 fx_volume
    fx_01_register,  //  4 fx_01
    fx_gr8_register,  //  5 fx_gr8
    eq8_register,  //  6 eq8
    fx_02_register,  //  7 fx_02
    reverb_2_register,  //  8 reverb_2
    reverb_3_register,  //  9 reverb_3
    compressor2_register,  // 10 compressor2
    compressor_tube_register,  // 11 compressor_tube
    stereo_delay_register,  // 12 stereo_delay
    pre_velkorTorrent_register,  // 13 pre_velkorTorrent
    pre_velkorGlowcrest_register,  // 14 pre_velkorGlowcrest
    pre_velkorHeron25_register,  // 15 pre_velkorHeron25
    pre_velkorKRQ_register,  // 16 pre_velkorKRQ
    pre_01_register,  // 17 pre_01
    pre_02_register,  // 18 pre_02
    pre_03_register,  // 19 pre_03
    pre_04_register,  // 20 pre_04
    pre_05_register,  // 21 pre_05
    pre_06_register,  // 22 pre_06
    pre_07_register,  // 23 pre_07
    pre_08_register,  // 24 pre_08
    power_velkorTorrent_register,  // 25 power_velkorTorrent
    power_velkorGlowcrest_register,  // 26 power_velkorGlowcrest
    power_velkorHeron25_register,  // 27 power_velkorHeron25
    power_01_register,  // 28 power_01
    power_02_register,  // 29 power_02
    power_03_register,  // 30 power_03
    power_04_register,  // 31 power_04
    power_05_register,  // 32 power_05
    power_06_register,  // 33 power_06
    convolver_register,  // 34 convolver
    speaker_01_register,  // 35 speaker_01
    ped_kelwah_register,  // 36 ped_kelwah
    vibrato_register,  // 37 vibrato
    ped_dravel_register,  // 38 ped_dravel
    compressor_simple_register,  // 39 compressor_simple
    chorus_register,  // 40 chorus
    ped_tolbek_register,  // 41 ped_tolbek
    treblebooster_register,  // 42 treblebooster
    fx_noisegate_register,  // 43 fx_noisegate
    ped_qtm01_register,  // 44 ped_qtm01
    ped_qtm04_register,  // 45 ped_qtm04
    ped_qtm03_register,  // 46 ped_qtm03
    wah_register,  // 47 wah
    fx_tremolo_register,  // 48 fx_tremolo
    flanger_register,  // 49 flanger
    fx_03_register,  // 50 fx_03
    delay_register,  // 51 delay
    delay2_register,  // 52 delay2
    limiter_register,  // 53 limiter
    fx_auto_swell_register,  // 54 fx_auto_swell
    fx_octapus_register,  // 55 fx_octapus
    utl_tuner_register,  // 56 utl_tuner
    utl_multi_tuner_register,  // 57 utl_multi_tuner
    utl_levels_register,  // 58 utl_levels
    utl_stereo_levels_register,  // 59 utl_stereo_levels
    utl_fanalyzer_register,  // 60 utl_fanalyzer
    utl_tube_register,  // 61 utl_tube
    utl_tonestack_register,  // 62 utl_tonestack
};

// Stock indices 66 to 86, the complete amplifier models.
const ovxModuleRegisterFunction kAmplifierModels[] = {
    amp_sarnikVostel_register,  // 66 amp_sarnikVostel
    amp_cobaltQR25_register,  // 67 amp_cobaltQR25
    amp_velkorLumen15_register,  // 68 amp_velkorLumen15
    amp_velkorOpaline40_register,  // 69 amp_velkorOpaline40
    amp_ostrelPK12_register,  // 70 amp_ostrelPK12
    amp_ostrelW15_register,  // 71 amp_ostrelW15
    amp_velkorTorrent_register,  // 72 amp_velkorTorrent
    amp_velkorTorrentplus_register,  // 73 amp_velkorTorrentplus
    amp_velkorHeron25_register,  // 74 amp_velkorHeron25
    amp_velkorKRQ_register,  // 75 amp_velkorKRQ
    amp_velkorIronvane_register,  // 76 amp_velkorIronvane
    amp_velkorGlowcrest_register,  // 77 amp_velkorGlowcrest
    amp_06_register,  // 78 amp_06
    amp_07_register,  // 79 amp_07
    amp_09_register,  // 80 amp_09
    amp_03_register,  // 81 amp_03
    amp_04_register,  // 82 amp_04
    amp_01_register,  // 83 amp_01
    amp_05_register,  // 84 amp_05
    amp_08_register,  // 85 amp_08
    amp_10_register,  // 86 amp_10
};
static_assert(std::size(kModulesBeforeSplitters) == 63 && std::size(kAmplifierModels) == 21);
}  // namespace

void snd3RegisterModules(ovxModuleCoreList& cores)
{
    for (ovxModuleRegisterFunction registerModule : kModulesBeforeSplitters)
        registerModule(cores);

    utl_splitter_register(cores);  // utl_splitter_a, utl_splitter_b, utl_splitter_merge

    for (ovxModuleRegisterFunction registerModule : kAmplifierModels)
        registerModule(cores);
}

std::vector<std::string> snd3ModuleNames()
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    std::vector<std::string> names;
    for (const MODULE_CORE_INFO& info : list)
        if (!info.name.empty())
            names.push_back(info.name.ToStdString());
    return names;
}

void snd3RegisterCategories(ovxModuleCategoryList& categories)
{
    struct Category
    {
        int id;
        const char* name;
        int buttonType;
    };
    static const Category kCategories[] = {
        {OVX_CATEGORY_STOMPBOXES, "Stomp boxes", 11}, {OVX_CATEGORY_AMPS, "Amps", 14},
        {OVX_CATEGORY_PREAMPS, "Preamps", 8},         {OVX_CATEGORY_POWERAMPS, "Poweramps", 9},
        {OVX_CATEGORY_SPEAKERS, "Speakers", 10},      {OVX_CATEGORY_EFFECTS, "Effects", 12},
        {OVX_CATEGORY_TOOLS, "Tools", 13},
    };
    for (const Category& c : kCategories)
    {
        MODULE_CATEGORY_INFO info;
        info.id = c.id;
        info.name = c.name;
        info.buttonType = c.buttonType;
        categories.push_back(info);
    }
}
