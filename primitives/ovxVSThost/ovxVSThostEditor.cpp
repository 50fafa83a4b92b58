// The host object's side of the plug-in's editor window and of the plug-in manager. The windows
// themselves belong to the editor layer, which lends them through ovxVSThostGuiServices; this layer
// stays free of windows.

#include "ovxVSThost.h"

#include "ovxMessage.h"
#include "ovxTrace.h"

#include <algorithm>

#include <dlfcn.h>

#include <wx/thread.h>

namespace
{
ovxVSThostGuiServices& services()
{
    static ovxVSThostGuiServices s;
    return s;
}
}

void ovxVSThost::setGuiServices(ovxVSThostGuiServices s)
{
    services() = std::move(s);
}

bool ovxVSThost::openGUI(wxWindow* parent)
{
    if (!m_pEffect || m_pEditor)
        return true;
    OVX_SCOPE("ovxVSThost::openGUI");
    if (!services().openEditor)
    {
        OVX_TRACE(OVX_LOG_WARNING, "No editor layer: the editor of %s cannot be shown", m_strName.c_str());
        return true;
    }
    services().openEditor(*this, parent);
    return true;
}

bool ovxVSThost::toggleGUI(wxWindow* parent)
{
    return m_pEditor ? closeGUI() : openGUI(parent);
}

bool ovxVSThost::closeGUI()
{
    if (!m_pEditor)
        return true;
    OVX_SCOPE("ovxVSThost::closeGUI");
    ovxVSTEditorWindow* window = m_pEditor;
    window->closeEditorWindow();
    m_pEditor = nullptr;
    return true;
}

std::string ovxVSThost::managePlugins(wxWindow* parent, bool loadChosen)
{
    OVX_SCOPE("ovxVSThost::managePlugins");
    if (!m_manager && !services().choosePlugin)
    {
        OVX_TRACE(OVX_LOG_WARNING, "No editor layer: the plug-in manager cannot be shown");
        return {};
    }
    const std::string path = m_manager ? m_manager(parent) : services().choosePlugin(parent, m_pbAutoScan);
    if (!loadChosen || path.empty())
        return path;
    // The choice is tried apart first, so that a library that does not load (another
    // architecture, a missing dependency, no entry) does not take the working plug-in with it.
    {
        ovxVSThost trial;
        if (!trial.loadPlugin(path))
        {
            ovxPostMessage(0x104, "%s",
                           ("The VST plug-in " + path + " could not be loaded:\n" + trial.getLoadError()).c_str());
            return path;
        }
    }
    loadPlugin(path);
    return path;
}

bool ovxVSThost::hasEditor() const
{
    return m_pEffect && (m_pEffect->flags & effFlagsHasEditor);
}

bool ovxVSThost::editorNeedsOtherToolkit() const
{
    if (!m_hModule)
        return false;
    // The symbols each major version lacks, as the toolkit's own check for a mix tells them apart:
    // looked up in the library with what it links, and in the program with what it links.
    const auto has = [](void* scope, const char* symbol) { return dlsym(scope, symbol) != nullptr; };
    const char* const gtk2Only = "gtk_progress_get_type";
    const char* const gtk3Only = "gtk_widget_device_is_shadowed";
    return (has(m_hModule, gtk2Only) && has(RTLD_DEFAULT, gtk3Only))
           || (has(m_hModule, gtk3Only) && has(RTLD_DEFAULT, gtk2Only));
}

bool ovxVSThost::getEditorRect(int& width, int& height)
{
    if (!hasEditor())
        return false;
    ERect* rect = nullptr;
    m_pEffect->dispatcher(m_pEffect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (!rect)
        return false;
    // A plug-in's rectangle is believed only within sane window sizes.
    width = std::clamp<int>(int(rect->right) - int(rect->left), 1, OVX_VST_MAX_EDITOR_SIDE);
    height = std::clamp<int>(int(rect->bottom) - int(rect->top), 1, OVX_VST_MAX_EDITOR_SIDE);
    return true;
}

void ovxVSThost::openEditor(void* nativeWindow)
{
    if (hasEditor())
        m_pEffect->dispatcher(m_pEffect, effEditOpen, 0, 0, nativeWindow, 0.0f);
}

void ovxVSThost::idleEditor()
{
    if (hasEditor())
        m_pEffect->dispatcher(m_pEffect, effEditIdle, 0, 0, nullptr, 0.0f);
}

void ovxVSThost::closeEditor()
{
    if (hasEditor())
        m_pEffect->dispatcher(m_pEffect, effEditClose, 0, 0, nullptr, 0.0f);
}

bool ovxVSThost::resizeEditorWindow(int width, int height)
{
    // Windows are the GUI thread's, and never touched from inside a block: a request from any
    // other thread, or from a plug-in's processing wherever it runs, is not served and returns at
    // once without looking at the window, which the GUI thread opens and closes meanwhile.
    if (!wxIsMainThread() || processingOnThisThread())
        return false;
    ovxVSTEditorWindow* const window = m_pEditor;
    if (!window)
        return false;
    OVX_TRACE(OVX_LOG_VERBOSE, "%s asks for an editor of %d x %d", m_strName.c_str(), width, height);
    return window->resizeEditor(std::clamp(width, 1, OVX_VST_MAX_EDITOR_SIDE),
                                std::clamp(height, 1, OVX_VST_MAX_EDITOR_SIDE));
}
