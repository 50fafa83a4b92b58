// The module panel's parameter operations (each records the last touched parameter), MIDI learn and
// clear through it, the button group's on/off, mono/stereo and output level, and the module preset
// commands: reset, load from and save to a module preset file. GUI thread only.
//
// A module preset file is the module's kind-10 preset blob exactly (two switch words, on and mono,
// then the module's data block), named with the module's catalogue name as its extension, in the
// folder "moduleparams" of the data folder. Its length is the only compatibility test.

#include "ovxModulePanel.h"

#include "ovxFileSelector.h"
#include "ovxGenericGUI.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"

#include "ovxControl.h"
#include "ovxMidiMap.h"
#include "ovxFilmStripControl.h"
#include "ovxPaths.h"
#include "ovxPlatformThreads.h"
#include "ovxPushButton.h"
#include "ovxSafeWrite.h"
#include "ovxTrace.h"

#include <wx/dialog.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <memory>
#include <vector>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxModulePanel";
constexpr int kModulePresetKind = 10;
constexpr const char* kCannotMap = "This control cannot be mapped to a midi event.";
}  // namespace

// ---- parameters ---------------------------------------------------------------------------------------

template <typename T>
bool ovxModulePanel::setParam(int id, T value, bool notify, bool (Sn_miscCoreAccess::*setOnCore)(int, T),
                              bool (Sn_miscNativeAccess::*setOnEngine)(int, T),
                              bool (Sn_miscNativeAccess::*sendAutomation)(int, T))
{
    m_iLastTouchedParameter = id;
    bool result = false;
    {
        CoreLock lock(*this);
        // A module panel whose module left (taken out on another thread, the panel not yet down)
        // sets nothing and tells the host nothing: its ids would be the engine's own levels.
        if (leftByItsModule(lock))
            return false;
        result = lock.core ? (lock.core->*setOnCore)(id, value) : (m_pSnPlugin->*setOnEngine)(id, value);
    }
    if (notify)
        (m_pSnPlugin->*sendAutomation)(id, value);
    return result;
}

bool ovxModulePanel::setParamFloat(int id, float value, bool notify)
{
    return setParam<float>(id, value, notify, &Sn_miscCoreAccess::setFloat, &Sn_miscNativeAccess::setFloat,
                           &Sn_miscNativeAccess::sendAutomationFloat);
}

bool ovxModulePanel::setParamInt(int id, int value, bool notify)
{
    return setParam<int>(id, value, notify, &Sn_miscCoreAccess::setInt, &Sn_miscNativeAccess::setInt,
                         &Sn_miscNativeAccess::sendAutomationInt);
}

bool ovxModulePanel::setParamBool(int id, bool value, bool notify)
{
    return setParam<bool>(id, value, notify, &Sn_miscCoreAccess::setBool, &Sn_miscNativeAccess::setBool,
                          &Sn_miscNativeAccess::sendAutomationBool);
}

bool ovxModulePanel::setParamString(int id, const wxString& value)
{
    m_iLastTouchedParameter = id;
    CoreLock lock(*this);
    return lock.core ? lock.core->setString(id, value) : false;
}

bool ovxModulePanel::getParamFloat(int id, float* value)
{
    CoreLock lock(*this);
    if (leftByItsModule(lock))
        return false;
    return lock.core ? lock.core->getFloat(id, value) : m_pSnPlugin->getFloat(id, value);
}

bool ovxModulePanel::getParamInt(int id, int* value)
{
    CoreLock lock(*this);
    if (leftByItsModule(lock))
        return false;
    return lock.core ? lock.core->getInt(id, value) : m_pSnPlugin->getInt(id, value);
}

bool ovxModulePanel::getParamBool(int id, bool* value)
{
    CoreLock lock(*this);
    if (leftByItsModule(lock))
        return false;
    return lock.core ? lock.core->getBool(id, value) : m_pSnPlugin->getBool(id, value);
}

bool ovxModulePanel::getParamString(int id, wxString* value)
{
    CoreLock lock(*this);
    return lock.core ? lock.core->getString(id, value) : false;
}

bool ovxModulePanel::getParamData(int id, float* buffer, int count)
{
    CoreLock lock(*this);
    return lock.core ? lock.core->getArray(id, buffer, count) : false;
}

float ovxModulePanel::controlValue(ovxControl* control)
{
    if (!control)
        return 0.0f;
    // getValue gives the mirrored value of an inverted control; getIntValue the whole number
    // rounded down within the rounded bounds.
    if (control->isInteger())
        return static_cast<float>(control->getIntValue());
    return control->getValue();
}

void ovxModulePanel::reflectFloat(ovxControl* control, int id)
{
    float value = 0.0f;
    if (control && getParamFloat(id, &value))
        control->setValue(value);
}

void ovxModulePanel::reflectBool(ovxPushButton* button, int id)
{
    bool value = false;
    if (button && getParamBool(id, &value))
        button->setValue(value, false);
}

// ---- the button group ---------------------------------------------------------------------------------

void ovxModulePanel::OnEnableModule(wxCommandEvent&)
{
    m_iLastTouchedParameter = OVX_PARAM_MODULE_ENABLE;
    {
        CoreLock lock(*this);
        // A module that left switches nothing, and the engine's output (another chain's by now)
        // takes no fade for it.
        if (!lock.core || !m_pEnableButton)
            return;
        m_pSnPlugin->doSkipProcessing(true, false);
        m_pSnPlugin->dontSkipProcessing();
        lock.core->setEnabledRaw(m_pEnableButton->isOn());
    }
    doEnableDisableAllControls();
}

void ovxModulePanel::setChannelMode(int mode)
{
    {
        CoreLock lock(*this);
        // Splitters and the merge module keep the channel mode the routing gives them.
        if (!lock.core || lock.core->routingKind() != 0)
            return;
        m_pSnPlugin->doSkipProcessing(true, false);
        m_pSnPlugin->dontSkipProcessing();
        // A module going from one channel to two would start its second one where it last stood:
        // as its preparation left it (a mono amp's stages at rest, bursting while they settle on a
        // note already sounding), or as it was when the module went to one channel (a reverb's
        // tail of a note long gone). Prepared again, both channels start together from rest
        // behind the module's fade-in, as a module put into the chain does.
        const bool secondChannelStarts = mode == 2 && lock.core->getChannelMode() != 2 && lock.core->isPrepared();
        lock.core->setChannelMode(mode);
        if (secondChannelStarts)
        {
            lock.core->unprepare();
            lock.core->prepare();
        }
    }
    if (m_pMonoStereoButton)
        m_pMonoStereoButton->setValue(mode == 2, false);
}

void ovxModulePanel::OnForceMono(wxCommandEvent&)
{
    setChannelMode(1);
}

void ovxModulePanel::OnForceStereo(wxCommandEvent&)
{
    setChannelMode(2);
}

void ovxModulePanel::OnToggleMonoStereo(wxCommandEvent&)
{
    int mode = 0;
    {
        CoreLock lock(*this);
        if (!lock.core)
            return;
        mode = lock.core->getChannelMode();
    }
    setChannelMode(mode == 1 ? 2 : 1);
}

void ovxModulePanel::OnOutputAdjust(wxScrollEvent&)
{
    if (!m_pOutputAdjust)
        return;
    const float value = controlValue(m_pOutputAdjust);
    m_iLastTouchedParameter = OVX_PARAM_MODULE_OUTPUT_LEVEL;
    CoreLock lock(*this);
    if (lock.core)
        lock.core->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, value);
    else
        m_pSnPlugin->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, value);
}

// ---- MIDI learn and clear -------------------------------------------------------------------------------

bool ovxModulePanel::midiMapPlace(const CoreLock& lock, int* moduleIndex)
{
    // A module panel whose module left maps nothing: with no module its parameters would be taken
    // for the engine's own (the output level the tube tool's output shares, say).
    if (leftByItsModule(lock))
        return false;
    // One module index for every engine-level parameter.
    *moduleIndex = lock.core ? m_pSnPlugin->getModuleIndex(lock.core) : -1;
    return !lock.core || *moduleIndex >= 0;
}

int ovxModulePanel::takeMenuParameter()
{
    ovxControl* control = ovxControl::takeMenuControl();
    if (!control)
        return -1;
    m_iLastTouchedParameter = -1;
    // The control re-sends its value: the panel's own handler sets its parameter (unchanged) and
    // so records which one it is. A momentary button's "value" is its action (load a file, open a
    // dialog): it is never run to find out, and such a button maps to nothing.
    auto* button = dynamic_cast<ovxPushButton*>(control);
    if (!button || button->sticky)
        control->sendChangeEvent();
    const int id = m_iLastTouchedParameter;
    if (id == -1)
    {
        if (ovxGenericGUI* gui = editor())
            gui->ovxMessage(wxOK, kCannotMap);
        return -1;
    }
    return id;
}

void ovxModulePanel::OnMidiLearn(wxCommandEvent&)
{
    const int parameter = takeMenuParameter();
    // A control that drives no parameter has nothing to learn; the message said so.
    if (parameter < 0)
        return;
    // Nor has a control whose parameter no controller moves (a choice by number, a filter type): a
    // learned mapping would do nothing at all, so the player is told as for a control without one.
    if (!ovxControllerDrives(ovxBuiltInStockParameter(parameter)))
    {
        if (ovxGenericGUI* gui = editor())
            gui->ovxMessage(wxOK, kCannotMap);
        return;
    }
    int moduleIndex = -1;
    {
        CoreLock lock(*this);
        if (!midiMapPlace(lock, &moduleIndex))
            return;
    }
    // The dialog waits outside the lock and follows the module itself from here.
    m_pSnPlugin->openMidiMapDialog(this, moduleIndex, parameter);
}

void ovxModulePanel::OnMidiClear(wxCommandEvent&)
{
    const int parameter = takeMenuParameter();
    if (parameter < 0)
        return;
    // The place and the clearing under one hold: a program change meanwhile cannot move it.
    CoreLock lock(*this);
    int moduleIndex = -1;
    if (midiMapPlace(lock, &moduleIndex))
        m_pSnPlugin->setParamMapEntry(moduleIndex, parameter, -1, -1);
}

// ---- model editors --------------------------------------------------------------------------------------------

bool ovxModulePanel::withModule(const std::function<void(Sn_miscCoreAccess&)>& use)
{
    CoreLock lock(*this);
    if (!lock.core)
        return false;
    use(*lock.core);
    return true;
}

wxString ovxModulePanel::catalogueName()
{
    wxString name;
    withModule([&](Sn_miscCoreAccess& module) { name = module.moduleName(); });
    return name;
}

bool ovxModulePanel::runModelEditor(wxDialog& editor, void (Sn_miscCoreAccess::*attach)(wxWindow*))
{
    if (!withModule([&](Sn_miscCoreAccess& module) { (module.*attach)(&editor); }))
        return false;
    editor.ShowModal();
    // The editor ran a loop of its own: the module may have left the chain meanwhile (a program
    // change), and then there is nothing to rebuild and the panel is on its way out.
    return withModule([](Sn_miscCoreAccess& module) {
        module.unprepare();
        module.prepare();
    });
}

// ---- module presets ------------------------------------------------------------------------------------------

void ovxModulePanel::OnResetPreset(wxCommandEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::OnResetPreset");
    {
        CoreLock lock(*this);
        if (!lock.core)
            return;
        lock.core->unprepare();
        lock.core->resetModulePreset();
        lock.core->prepare();
    }
    reflectGUI(true);
}

bool ovxModulePanel::isOwnPresetFile(const wxString& path)
{
    const wxString name = catalogueName();
    return !name.empty() && wxFileName(path).GetExt().CmpNoCase(name) == 0;
}

bool ovxModulePanel::loadModulePresetFile(const wxString& path, bool tellUser)
{
    Sn_miscCoreAccess* core = moduleCore();
    if (!core)
        return false;
    const int expected = [this]() {
        CoreLock lock(*this);
        return lock.core ? lock.core->getModulePresetSize(kModulePresetKind) : 0;
    }();
    // Another module's file can have the same length (a compressor's and a limiter's, an amp's and
    // its power amp's) and would read as nonsense settings.
    if (!isOwnPresetFile(path))
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "%s is no %s preset", static_cast<const char*>(path.utf8_str()),
              static_cast<const char*>(catalogueName().utf8_str()));
        if (tellUser)
            if (ovxGenericGUI* gui = editor())
                gui->ovxMessage(wxOK, "Could not open file:\n%s\n\nThe file holds the parameters of another module.",
                                static_cast<const char*>(path.utf8_str()));
        return false;
    }
    // The file is read before the engine is held: a slow disk never stalls the audio.
    wxFile file;
    if (!wxFileExists(path) || !file.Open(path, wxFile::read))
        return false;
    const wxFileOffset length = file.Length();
    if (length != expected || expected <= 0)
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "File length is %d, should be %d", static_cast<int>(length), expected);
        if (tellUser)
            if (ovxGenericGUI* gui = editor())
                gui->ovxMessage(wxOK, "Could not open file:\n%s\n\nParameter file format may have changed.",
                                static_cast<const char*>(path.utf8_str()));
        return false;
    }
    std::vector<unsigned char> blob(static_cast<size_t>(length));
    const ssize_t got = file.Read(blob.data(), blob.size());
    file.Close();
    // A read that delivers less than the length (an input error after the test) applies nothing.
    if (got != static_cast<ssize_t>(blob.size()))
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Read %d of %d bytes of %s", static_cast<int>(got), expected,
              static_cast<const char*>(path.utf8_str()));
        return false;
    }
    CoreLock lock(*this);
    if (!lock.core || lock.core->getModulePresetSize(kModulePresetKind) != expected)
        return false;
    lock.core->unprepare();
    lock.core->setModulePreset(blob.data(), static_cast<int>(blob.size()), kModulePresetKind);
    ovxHoldToStockRanges(*lock.core);
    lock.core->prepare();
    return true;
}

bool ovxModulePanel::saveModulePresetFile(const wxString& path, bool tellUser)
{
    int size = 0;
    std::unique_ptr<unsigned char[]> blob;
    wxString moduleName;
    {
        // Under the engine lock: automation arriving meanwhile cannot tear the blob.
        CoreLock lock(*this);
        if (!lock.core)
            return false;
        size = lock.core->getModulePresetSize(kModulePresetKind);
        blob.reset(lock.core->getModulePreset(kModulePresetKind));
        moduleName = lock.core->moduleName();
    }
    if (!blob || size <= 0)
        return false;
    wxFileName name(path);
    name.SetExt(moduleName);
    const wxString target = name.GetFullPath();
    // The old file is replaced only once the new one is whole on disk.
    const bool written = ovxWriteFileSafely(target, blob.get(), static_cast<size_t>(size));
    if (!written)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not write %s", static_cast<const char*>(target.utf8_str()));
        if (tellUser)
            if (ovxGenericGUI* gui = editor())
                gui->ovxMessage(wxOK | wxICON_HAND, "Could not save file:\n%s",
                                static_cast<const char*>(target.utf8_str()));
    }
    return written;
}

namespace
{
wxString modulePresetFolder()
{
    const wxString folder = g_installationPath + "/moduleparams";
    if (!wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return folder;
}

// The module preset file the user picks in the file selector (files named after the module), or
// nothing when none was picked.
wxString chooseModulePresetFile(wxWindow* parent, const wxString& moduleName, const char* title, bool load)
{
    ovxFileSelector selector(parent, 10000, wxGetTranslation("File Selector"), wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    wxArrayString extensions;
    extensions.Add(moduleName);
    selector.m_bHideExtension = true;
    selector.prepare(modulePresetFolder(), wxString(), extensions, title, load);
    selector.ShowModal();
    return selector.m_selectedPath;
}
}  // namespace

void ovxModulePanel::OnLoadPreset(wxCommandEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::OnLoadPreset");
    const wxString name = catalogueName();
    if (name.empty())
        return;
    const wxString path = chooseModulePresetFile(this, name, "Load module parameters", true);
    if (!path.empty())
        loadModulePresetFile(path, true);
    reflectGUI(true);
}

void ovxModulePanel::OnSavePreset(wxCommandEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "ovxModulePanel::OnSavePreset");
    const wxString name = catalogueName();
    if (name.empty())
        return;
    const wxString path = chooseModulePresetFile(this, name, "Save module parameters", false);
    if (!path.empty())
        saveModulePresetFile(path, true);
}

bool ovxModulePanel::OnFileDroppedOnPanel(const wxString& path)
{
    if (!isOwnPresetFile(path))
        return false;
    loadModulePresetFile(path, true);
    reflectGUI(true);
    return true;
}
