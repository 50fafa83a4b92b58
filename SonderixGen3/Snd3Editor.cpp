/*
 * Fills the hooks through which the engine and the shared GUI library reach this product's
 * windows. snd3RegisterEditor passes on the display's size and the chain header's flag, installs
 * the dialogs and hooks, has snd3RegisterModulePanels tie panel classes to module names, and sets
 * the editor factory last. No editor is made during registration: the factory is a lambda that
 * runs when it is called later, and it returns an editor whose panel and drop target are already
 * created. Results go out through free and static functions, so callers get no object back and no
 * error code.
 */
#include "Snd3Editor.h"

#include "Snd3GUI.h"
#include "amp_01_gui.h"
#include "amp_03_gui.h"
#include "amp_04_gui.h"
#include "amp_05_gui.h"
#include "amp_06_gui.h"
#include "amp_07_gui.h"
#include "amp_08_gui.h"
#include "amp_09_gui.h"
#include "amp_10_gui.h"
#include "amp_cobaltQR25_gui.h"
#include "amp_ostrelPK12_gui.h"
#include "amp_ostrelW15_gui.h"
#include "amp_sarnikVostel_gui.h"
#include "amp_velkorGlowcrest_gui.h"
#include "amp_velkorHeron25_gui.h"
#include "amp_velkorKRQ_gui.h"
#include "amp_velkorIronvane_gui.h"
#include "amp_velkorLumen15_gui.h"
#include "amp_velkorOpaline40_gui.h"
#include "amp_velkorTorrent_gui.h"
#include "amp_velkorTorrentplus_gui.h"
#include "autoParamMidiMap.h"
#include "chainHeaderPanel.h"
#include "chorus_gui.h"
#include "compressor2_gui.h"
#include "compressor_simple_gui.h"
#include "compressor_tube_gui.h"
#include "convolver_gui.h"
#include "delay_gui.h"
#include "eq8_gui.h"
#include "flanger_gui.h"
#include "fx_01_gui.h"
#include "fx_02_gui.h"
#include "fx_03_gui.h"
#include "fx_auto_swell_gui.h"
#include "fx_gr8_gui.h"
#include "fx_noisegate_gui.h"
#include "fx_octapus_gui.h"
#include "fx_tremolo_gui.h"
#include "fx_vcl2_gui.h"
#include "fx_volume_gui.h"
#include "limiter_gui.h"
#include "noisegate2_gui.h"
#include "ped_dravel_gui.h"
#include "ped_kelwah_gui.h"
#include "ped_qtm01_gui.h"
#include "ped_qtm03_gui.h"
#include "ped_qtm04_gui.h"
#include "ped_tolbek_gui.h"
#include "power_01_gui.h"
#include "power_02_gui.h"
#include "power_03_gui.h"
#include "power_04_gui.h"
#include "power_05_gui.h"
#include "power_06_gui.h"
#include "power_velkorGlowcrest_gui.h"
#include "power_velkorHeron25_gui.h"
#include "power_velkorTorrent_gui.h"
#include "pre_01_gui.h"
#include "pre_02_gui.h"
#include "pre_03_gui.h"
#include "pre_04_gui.h"
#include "pre_05_gui.h"
#include "pre_06_gui.h"
#include "pre_07_gui.h"
#include "pre_08_gui.h"
#include "pre_velkorGlowcrest_gui.h"
#include "pre_velkorHeron25_gui.h"
#include "pre_velkorKRQ_gui.h"
#include "pre_velkorTorrent_gui.h"
#include "reverb_2_gui.h"
#include "reverb_3_gui.h"
#include "speaker_01_gui.h"
#include "stereo_delay_gui.h"
#include "treblebooster_gui.h"
#include "utl_fanalyzer_gui.h"
#include "utl_levels_gui.h"
#include "utl_multi_tuner_gui.h"
#include "utl_tonestack_gui.h"
#include "utl_tube_gui.h"
#include "utl_tuner_gui.h"
#include "vibrato_gui.h"
#include "vsthost_gui.h"
#include "wah_gui.h"
#include "ovxFileSelector.h"
#include "ovxModulePanelRegistry.h"
#include "vstpluginsgui.h"

#include "ovxEditorAccess.h"

#include <wx/settings.h>

// The template argument gives the panel class and the string gives the module it belongs to. The
// compiler cannot tell whether the two belong together, so a mistyped name or a class paired with
// a neighbour's name still builds. Compare both halves of a line when adding or renaming one.
void snd3RegisterModulePanels()
{
    // Each module GUI under its module's catalogue name.
    ovxRegisterModulePanel<amp_01_gui>("amp_01");
    // The key is the whole string, so the numbers in it need not run on: the list goes from amp_01
    // straight to amp_03.
    ovxRegisterModulePanel<amp_03_gui>("amp_03");
    ovxRegisterModulePanel<amp_04_gui>("amp_04");
    ovxRegisterModulePanel<amp_05_gui>("amp_05");
    ovxRegisterModulePanel<amp_06_gui>("amp_06");
    ovxRegisterModulePanel<amp_07_gui>("amp_07");
    ovxRegisterModulePanel<amp_08_gui>("amp_08");
    ovxRegisterModulePanel<amp_09_gui>("amp_09");
    ovxRegisterModulePanel<amp_10_gui>("amp_10");
    ovxRegisterModulePanel<amp_cobaltQR25_gui>("amp_cobaltQR25");
    ovxRegisterModulePanel<amp_ostrelPK12_gui>("amp_ostrelPK12");
    ovxRegisterModulePanel<amp_ostrelW15_gui>("amp_ostrelW15");
    ovxRegisterModulePanel<amp_sarnikVostel_gui>("amp_sarnikVostel");
    ovxRegisterModulePanel<amp_velkorGlowcrest_gui>("amp_velkorGlowcrest");
    ovxRegisterModulePanel<amp_velkorHeron25_gui>("amp_velkorHeron25");
    ovxRegisterModulePanel<amp_velkorKRQ_gui>("amp_velkorKRQ");
    ovxRegisterModulePanel<amp_velkorIronvane_gui>("amp_velkorIronvane");
    ovxRegisterModulePanel<amp_velkorLumen15_gui>("amp_velkorLumen15");
    ovxRegisterModulePanel<amp_velkorOpaline40_gui>("amp_velkorOpaline40");
    ovxRegisterModulePanel<amp_velkorTorrent_gui>("amp_velkorTorrent");
    ovxRegisterModulePanel<amp_velkorTorrentplus_gui>("amp_velkorTorrentplus");
    ovxRegisterModulePanel<chorus_gui>("chorus");
    ovxRegisterModulePanel<compressor2_gui>("compressor2");
    ovxRegisterModulePanel<compressor_simple_gui>("compressor_simple");
    ovxRegisterModulePanel<compressor_tube_gui>("compressor_tube");
    ovxRegisterModulePanel<convolver_gui>("convolver");
    // The include list has no header named after delay2_gui. The class comes in through one of the
    // other headers, so removing an include that looks unrelated can break this line.
    ovxRegisterModulePanel<delay2_gui>("delay2");
    ovxRegisterModulePanel<delay_gui>("delay");
    ovxRegisterModulePanel<eq8_gui>("eq8");
    ovxRegisterModulePanel<flanger_gui>("flanger");
    ovxRegisterModulePanel<fx_01_gui>("fx_01");
    ovxRegisterModulePanel<fx_02_gui>("fx_02");
    ovxRegisterModulePanel<fx_03_gui>("fx_03");
    ovxRegisterModulePanel<fx_auto_swell_gui>("fx_auto_swell");
    ovxRegisterModulePanel<fx_gr8_gui>("fx_gr8");
    ovxRegisterModulePanel<fx_noisegate_gui>("fx_noisegate");
    ovxRegisterModulePanel<fx_octapus_gui>("fx_octapus");
    ovxRegisterModulePanel<fx_tremolo_gui>("fx_tremolo");
    ovxRegisterModulePanel<fx_vcl2_gui>("fx_vcl2");
    ovxRegisterModulePanel<fx_volume_gui>("fx_volume");
    ovxRegisterModulePanel<limiter_gui>("limiter");
    ovxRegisterModulePanel<noisegate2_gui>("noisegate2");
    ovxRegisterModulePanel<ped_dravel_gui>("ped_dravel");
    ovxRegisterModulePanel<ped_kelwah_gui>("ped_kelwah");
    ovxRegisterModulePanel<ped_qtm01_gui>("ped_qtm01");
    ovxRegisterModulePanel<ped_qtm03_gui>("ped_qtm03");
    ovxRegisterModulePanel<ped_qtm04_gui>("ped_qtm04");
    ovxRegisterModulePanel<ped_tolbek_gui>("ped_tolbek");
    ovxRegisterModulePanel<power_01_gui>("power_01");
    ovxRegisterModulePanel<power_02_gui>("power_02");
    ovxRegisterModulePanel<power_03_gui>("power_03");
    ovxRegisterModulePanel<power_04_gui>("power_04");
    ovxRegisterModulePanel<power_05_gui>("power_05");
    ovxRegisterModulePanel<power_06_gui>("power_06");
    ovxRegisterModulePanel<power_velkorGlowcrest_gui>("power_velkorGlowcrest");
    ovxRegisterModulePanel<power_velkorHeron25_gui>("power_velkorHeron25");
    ovxRegisterModulePanel<power_velkorTorrent_gui>("power_velkorTorrent");
    ovxRegisterModulePanel<pre_01_gui>("pre_01");
    ovxRegisterModulePanel<pre_02_gui>("pre_02");
    ovxRegisterModulePanel<pre_03_gui>("pre_03");
    ovxRegisterModulePanel<pre_04_gui>("pre_04");
    ovxRegisterModulePanel<pre_05_gui>("pre_05");
    ovxRegisterModulePanel<pre_06_gui>("pre_06");
    ovxRegisterModulePanel<pre_07_gui>("pre_07");
    ovxRegisterModulePanel<pre_08_gui>("pre_08");
    ovxRegisterModulePanel<pre_velkorGlowcrest_gui>("pre_velkorGlowcrest");
    ovxRegisterModulePanel<pre_velkorHeron25_gui>("pre_velkorHeron25");
    ovxRegisterModulePanel<pre_velkorKRQ_gui>("pre_velkorKRQ");
    ovxRegisterModulePanel<pre_velkorTorrent_gui>("pre_velkorTorrent");
    ovxRegisterModulePanel<reverb_2_gui>("reverb_2");
    ovxRegisterModulePanel<reverb_3_gui>("reverb_3");
    ovxRegisterModulePanel<speaker_01_gui>("speaker_01");
    ovxRegisterModulePanel<stereo_delay_gui>("stereo_delay");
    ovxRegisterModulePanel<treblebooster_gui>("treblebooster");
    ovxRegisterModulePanel<utl_fanalyzer_gui>("utl_fanalyzer");
    ovxRegisterModulePanel<utl_levels_gui>("utl_levels");
    ovxRegisterModulePanel<utl_multi_tuner_gui>("utl_multi_tuner");
    // Like delay2_gui, this class has no header of its own name among the includes.
    ovxRegisterModulePanel<utl_stereo_levels_gui>("utl_stereo_levels");
    ovxRegisterModulePanel<utl_tonestack_gui>("utl_tonestack");
    ovxRegisterModulePanel<utl_tube_gui>("utl_tube");
    ovxRegisterModulePanel<utl_tuner_gui>("utl_tuner");
    ovxRegisterModulePanel<vibrato_gui>("vibrato");
    ovxRegisterModulePanel<vsthost_gui>("vsthost");
    ovxRegisterModulePanel<wah_gui>("wah");
}

// Works from the surroundings towards the editor: display values and flags first, then dialogs,
// hooks and panels, and the factory at the end. An editor made through the factory thus finds all
// the earlier settings in place. The host argument is read only during the call and is not kept by
// anything in this function.
void snd3RegisterEditor(const snd3EditorHost& host)
{
    ovxDisplayMetrics metrics;
    // System metrics can be read only once wxWidgets is running, so these queries belong in this
    // call and not in a static initializer.
    metrics.screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    metrics.scrollBarWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    // GetMetric returns -1 for a metric the platform cannot supply. A height of -1 or 0 therefore
    // skips the call and the scroll bar width is not passed on either, while a height of 1080
    // hands over both.
    if (metrics.screenHeight > 0)
        ovxSetDisplayMetrics(metrics);

    // Set on the class and not on a panel object, so it can be done before any header panel
    // exists. A host that leaves snd3EditorHost at its default passes false.
    chainHeaderPanel::setDeviceButtonsShown(host.standalone);
    ovxInstallFileSelector();
    ovxInstallMidiMapDialog();
    ovxInstallModulePanels();
    ovxInstallVSThostGui();
    // Separate from the panel entry that the same class gets in snd3RegisterModulePanels; the
    // plug-in host module needs both calls.
    vsthost_gui::installModuleHooks();
    snd3RegisterModulePanels();
    // The lambda captures nothing, so it stays valid after this function and its host argument are
    // gone. Anything it should know about the host has to be captured by value.
    ovxSetEditorFactory([](Sn_miscNativeAccess* engine, wxWindow* parent) -> ovxEditorAccess* {
        auto* editor = new SnGUI(engine, parent);
        // A second step after the constructor: the object is complete by now, so virtual calls
        // made from here reach SnGUI's own overrides.
        editor->createPanelAndDropTarget();
        // The declared return type turns the SnGUI pointer into its ovxEditorAccess base, the only
        // interface the caller sees. No copy of the pointer is kept here, and nothing here deletes
        // the editor.
        return editor;
    });
}
