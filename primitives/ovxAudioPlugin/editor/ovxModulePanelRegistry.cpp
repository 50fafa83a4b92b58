/*
 * Keeps one process-wide map from module name to panel creator, guarded by a mutex, and builds
 * panels from it. ovxInstallModulePanels adds the splitter entries and then installs a factory
 * that ends in ovxCreateModulePanel, which looks up the core's module name and falls back to the
 * plain panel. The plain panel fills its labels from the module's skin ini file.
 */
#include "ovxModulePanelRegistry.h"

#include "ovxGenericGUI.h"
#include "ovxModuleSkinInfo.h"
#include "ovxSplitterPanels.h"
#include "Sn_miscCoreAccess.h"

#include "ovxStaticText.h"
#include "ovxcModuleCore.h"

#include <map>
#include <mutex>

namespace
{
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<wxString, ovxPanelCreator>& registry()
{
    static std::map<wxString, ovxPanelCreator> creators;
    return creators;
}
}  // namespace

void ovxRegisterModulePanel(const wxString& moduleName, ovxPanelCreator creator)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    // Registering a name again replaces its earlier creator.
    registry()[moduleName] = std::move(creator);
}

bool ovxHasModulePanel(const wxString& moduleName)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    return registry().count(moduleName) != 0;
}

ovxModulePanel* ovxCreateModulePanel(Sn_miscCoreAccess* core, wxWindow* parent, int x, int y)
{
    auto* editor = dynamic_cast<ovxGenericGUI*>(parent);
    if (!editor || !core)
        return nullptr;
    // The creator is copied out under the lock and called after its release, so a panel
    // constructor may use the registry itself without deadlocking on the non-recursive mutex.
    ovxPanelCreator creator;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        const auto it = registry().find(wxString(core->moduleName()));
        if (it != registry().end())
            creator = it->second;
    }
    if (creator)
        return creator(editor, core, editor->engine(), wxPoint(x, y));
    return new ovxPlainModulePanel(editor, core, editor->engine(), wxPoint(x, y));
}

void ovxInstallModulePanels()
{
    ovxRegisterModulePanel<utl_splitter_a_gui>("utl_splitter_a");
    ovxRegisterModulePanel("utl_splitter_b", [](wxWindow* editor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                                const wxPoint& position) -> ovxModulePanel* {
        auto* panel = new utl_splitter_a_gui(editor, core, engine, position);
        // Set before the panel is handed out, because the background and the chain label are
        // chosen from it later.
        panel->m_bBranchB = true;
        return panel;
    });
    ovxRegisterModulePanel<utl_splitter_merge_gui>("utl_splitter_merge");
    ovxSetModulePanelFactory([](Sn_miscCoreAccess* core, wxWindow* parent, int x, int y) -> ovxModulePanelAccess* {
        return ovxCreateModulePanel(core, parent, x, y);
    });
}

bool ovxPlainModulePanel::OnCreatePanelAndControls()
{
    const bool loaded = loadXrcPanel("IDS_MODULE_GUI");
    const wxString name = catalogueName();
    // The catalogue name is both the ini file's name and the default title, so a module without an
    // ini file shows that name and an empty description.
    const ovxModuleSkinText text = ovxReadModuleSkinText(name, name, wxString());
    if (auto* title = findControl<ovxStaticText>("IDS_MODULE_NAME"))
    {
        title->leftAligned = true;
        title->setLabel(ovxWithTrademarkSigns(text.name).Upper());
    }
    if (auto* description = findControl<ovxStaticText>("IDS_MODULE_DESCRIPTION"))
    {
        description->leftAligned = true;
        description->setLabel(ovxWithTrademarkSigns(text.description));
    }
    Layout();
    return loaded;
}
