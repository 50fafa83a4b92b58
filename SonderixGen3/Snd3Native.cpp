/*
 * Implements the editor side of the engine: it sizes, creates, refreshes and destroys the editor,
 * opens the tweak and about windows through it, and supplies the about texts. The methods meet in
 * the inherited m_pGUI pointer, which may be null, so they test it before use. OnCreateGUI only
 * returns the new editor, OnDestroyGUI and OnRefreshGUI work on the pointer under the engine lock,
 * and drop-down refills are posted without taking that lock here.
 */
#include "Snd3Native.h"

#include "ovxBuildDate.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <wx/intl.h>
#include <wx/version.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/Snd3Native";
}  // namespace

// The method name must be a string literal, because it is joined to the prefix at compile time,
// and the macro needs tQUALITYMODE in scope. The object it declares lives to the end of the
// enclosing block.
#define SND3_SCOPE(method)                                                                           \
    ovxScopeTrace snd3Scope(kSource, __LINE__,                                                       \
                            tQUALITYMODE == 1 ? "Snd3Native<double, 1>::" method : "Snd3Native<float, 0>::" method)

template <typename tFLOAT, int tQUALITYMODE>
Snd3Native<tFLOAT, tQUALITYMODE>::Snd3Native(ovxFormatWrapper* host) : Base(host)
{
    SND3_SCOPE("Snd3Native");
}

template <typename tFLOAT, int tQUALITYMODE>
Snd3Native<tFLOAT, tQUALITYMODE>::~Snd3Native()
{
    SND3_SCOPE("~Snd3Native");
}

template <typename tFLOAT, int tQUALITYMODE>
ovxEditorSize Snd3Native<tFLOAT, tQUALITYMODE>::getEditorSize()
{
    // The options file is read without the engine lock, which the audio thread takes at every
    // block: a host asks for the editor's size as often as it likes.
    this->loadSettings();
    this->m_iUnitHeightInUse = this->m_iUnitHeight;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Using module height of %d modules", this->m_iUnitHeightInUse);
    const ovxDisplayMetrics metrics = ovxGetDisplayMetrics();
    const int scrollBar = metrics.scrollBarWidth > 0 ? metrics.scrollBarWidth : OVX_HEADLESS_SCROLLBAR_WIDTH;
    // With a 17 pixel scroll bar and a height of 10 modules this gives 767 by 640.
    ovxEditorSize size;
    size.width = scrollBar + 750;
    size.height = this->m_iUnitHeightInUse * 64;
    return size;
}

template <typename tFLOAT, int tQUALITYMODE>
bool Snd3Native<tFLOAT, tQUALITYMODE>::openModuleTweak(ovxModulePanelAccess* panel)
{
    // A modal dialog keeps dispatching events, so a second request can arrive while the first is
    // open; it counts as handled and opens nothing. With no editor nothing is shown either, and
    // the result is still true.
    if (this->m_bTweakOpen)
        return true;
    SND3_SCOPE("openModuleTweak");
    this->m_bTweakOpen = true;
    const wxString caption = wxGetTranslation("Module Tweak GUI");
    if (this->m_pGUI)
        this->m_pGUI->showModuleTweak(panel, caption);
    this->m_bTweakOpen = false;
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
wxString Snd3Native<tFLOAT, tQUALITYMODE>::getLibraryCredits()
{
    return "This program uses PortAudio, PortMidi, FFTReal, ASIO and the VST plug-in interface "
           "technology of Steinberg Media Technologies GmbH. Some of the speaker impulse responses "
           "were recorded by their authors, who kindly allowed their use. Icons from a free icon set.";
}

template <typename tFLOAT, int tQUALITYMODE>
wxString Snd3Native<tFLOAT, tQUALITYMODE>::getContributorCredits()
{
    return "Thanks to everyone who tested, reported and suggested.";
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<wxString> Snd3Native<tFLOAT, tQUALITYMODE>::aboutLines()
{
    std::vector<wxString> lines;
    lines.push_back(this->getWindowTitle());
    lines.push_back("Build date: " + ovxBuildDateShort());
    lines.push_back(" ");
    lines.push_back(wxString("Built with ") + wxVERSION_STRING);
    lines.push_back(wxString(this->isOversampling() ? "64 bit DSP" : "32 bit DSP") + " / x64 binary");
    lines.push_back(" ");
    lines.push_back(this->getLibraryCredits());
    lines.push_back(" ");
    // A virtual call, so a derived engine's own thanks appear here. The entries holding one space
    // are the blank rows between the groups.
    lines.push_back(this->getContributorCredits());
    return lines;
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native<tFLOAT, tQUALITYMODE>::OnOpenAbout(wxWindow* parent)
{
    SND3_SCOPE("OnOpenAbout");
    if (this->m_pGUI)
        this->m_pGUI->showAbout(parent, ovxJoinPath(g_installationPath, "/skins/splash.jpg"), aboutLines());
}

template <typename tFLOAT, int tQUALITYMODE>
ovxEditorAccess* Snd3Native<tFLOAT, tQUALITYMODE>::OnCreateGUI(wxWindow* parent)
{
    SND3_SCOPE("OnCreateGUI");
    // Built without the engine lock (createGUI stores the editor under it).
    const ovxEditorFactory factory = ovxGetEditorFactory();
    // Without a factory the result is null and there is no editor.
    return factory ? factory(this, parent) : nullptr;
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native<tFLOAT, tQUALITYMODE>::OnDestroyGUI()
{
    SND3_SCOPE("OnDestroyGUI");
    // Held until the pointer is null, so OnRefreshGUI, which takes the same lock, finds either a
    // live editor or none.
    ovxCriticalSectionLocker lock(this->m_engineLock);
    if (ovxEditorAccess* editor = this->m_pGUI)
        editor->destroyEditor();
    this->m_pGUI = nullptr;
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native<tFLOAT, tQUALITYMODE>::OnRefreshGUI()
{
    SND3_SCOPE("OnRefreshGUI");
    ovxCriticalSectionLocker lock(this->m_engineLock);
    if (this->m_pGUI)
        this->m_pGUI->OnRefreshGUI();
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native<tFLOAT, tQUALITYMODE>::OnRefreshProgramLists()
{
    if (this->m_pGUI)
        this->m_pGUI->postRefreshDropDowns();
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native<tFLOAT, tQUALITYMODE>::verifyParamMap()
{
    // The qualified name picks the base overload that does the checking, with this engine's own
    // map and modules.
    Base::verifyParamMap(this->m_paramMap, this->m_modules);
    // The drop-downs are windows: the refill is posted, whichever thread verified the map.
    if (this->m_pGUI)
        this->m_pGUI->postRefreshDropDowns();
}

// The header declares these two instantiations extern, so their code is emitted here; another pair
// of arguments would need its own line or fail to link.
template class Snd3Native<float, 0>;
template class Snd3Native<double, 1>;
