/*
 * Keeps three process-wide values behind free functions, two in mutex-guarded hooks and one in an
 * atomic flag, so one thread can set a value while another reads it.
 */
#include "ovxEditorAccess.h"

#include <atomic>

namespace
{
ovxHook<ovxEditorFactory> g_editorFactory;
ovxHook<ovxDisplayMetrics> g_displayMetrics;
std::atomic<bool> g_automationAvailable{true};
}  // namespace

void ovxSetEditorFactory(ovxEditorFactory factory)
{
    g_editorFactory.set(std::move(factory));
}

ovxEditorFactory ovxGetEditorFactory()
{
    // Returns a copy, which is an empty std::function until a factory is set; test it before
    // calling it.
    return g_editorFactory.get();
}

void ovxSetDisplayMetrics(const ovxDisplayMetrics& metrics)
{
    g_displayMetrics.set(metrics);
}

ovxDisplayMetrics ovxGetDisplayMetrics()
{
    return g_displayMetrics.get();
}

bool isAutomationAvailable()
{
    return g_automationAvailable.load();
}

void setAutomationAvailable(bool available)
{
    g_automationAvailable.store(available);
}
