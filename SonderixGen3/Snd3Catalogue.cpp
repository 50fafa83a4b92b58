// The module catalogue in its fixed stock order. Each module's source ends with its
// <module>_register function; a module joins the lists below, at its place in the stock order,
// when its source lands. The order is not sorted and must not be: stock indices are stored in
// programs and option files.

#include "Snd3Catalogue.h"

#include "ovxSplitter.h"
#include "ovxcGenericNative.h"

#include <initializer_list>

namespace
{
// Stock order before the splitters:
//   noisegate2;
//   fx_vcl2, vsthost, fx_volume, fx_01, fx_gr8, eq8, fx_02, reverb_2, reverb_3, compressor2,
//   compressor_tube, stereo_delay;
//   pre_velkorTorrent, pre_velkorGlowcrest, pre_velkorHeron25, pre_velkorKRQ, pre_01 .. pre_08;
//   power_velkorTorrent, power_velkorGlowcrest, power_velkorHeron25, power_01 .. power_06;
//   convolver, speaker_01;
//   ped_kelwah, vibrato, ped_dravel, compressor_simple, chorus, ped_tolbek, treblebooster,
//   fx_noisegate, ped_qtm01, ped_qtm04, ped_qtm03, wah, fx_tremolo, flanger, fx_03, delay, delay2,
//   limiter, fx_auto_swell, fx_octapus;
//   utl_tuner, utl_multi_tuner, utl_levels, utl_stereo_levels, utl_fanalyzer, utl_tube, utl_tonestack.
const std::initializer_list<ovxModuleRegisterFunction> kModulesBeforeSplitters = {
};

// Stock order after the splitters:
//   amp_sarnikVostel, amp_cobaltQR25, amp_velkorLumen15, amp_velkorOpaline40, amp_ostrelPK12,
//   amp_ostrelW15, amp_velkorTorrent, amp_velkorTorrentplus, amp_velkorHeron25, amp_velkorKRQ,
//   amp_velkorIronvane, amp_velkorGlowcrest, amp_06, amp_07, amp_09, amp_03, amp_04, amp_01,
//   amp_05, amp_08, amp_10.
const std::initializer_list<ovxModuleRegisterFunction> kAmplifierModels = {
};
}  // namespace

void snd3RegisterModules(ovxModuleCoreList& cores)
{
    for (ovxModuleRegisterFunction registerModule : kModulesBeforeSplitters)
        registerModule(cores);

    utl_splitter_register(cores);  // utl_splitter_a, utl_splitter_b, utl_splitter_merge

    for (ovxModuleRegisterFunction registerModule : kAmplifierModels)
        registerModule(cores);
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
