#include "CreateDestroy.h"

#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"
#include "ovxMessage.h"
#include "ovxOptions.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <mutex>

namespace
{
constexpr const char* kSource = "SonderixGen3/CreateDestroy";
constexpr const char* kProduct = "Sonderix Gen 3.N";
constexpr const char* kMaker = "Velkor Electronics";
}  // namespace

void createOurNativePlug(ovxFormatWrapper* wrapper)
{
    if (!wrapper)
        return;
    // Hosts make instances on several threads at once: the boxes' title is set by the first.
    static std::once_flag titled;
    std::call_once(titled, [] { g_pMessageTitle = "Sonderix Gen Nova"; });
    const wxString dataFolder = ovxSetUpDataFolder(kProduct, kMaker);

    // No engine exists yet: the options file is read through the engine-free functions.
    ovxTextFile* options = ovxOpenOptionsFile(dataFolder, false);
    const bool mixdown = ovxReadBoolOption(options, "qualitymode", false);
    ovxCloseOptionsFile(options);

    ovxScopeTrace scope(kSource, __LINE__, "createOurNativePlug");
    Sn_miscNativeAccess* engine = nullptr;
    if (mixdown)
    {
        engine = new Snd3Native_Nova<double, 1>(wrapper);
        wrapper->mixdownEngine(0) = engine;
    }
    else
    {
        engine = new Snd3Native_Nova<float, 0>(wrapper);
        wrapper->realtimeEngine(0) = engine;
    }
    engine->postCtor(-1, -1);
    wrapper->selectEngine(0, mixdown ? 1 : 0);
}

void destroyOurNativePlug(ovxFormatWrapper* wrapper)
{
    if (!wrapper)
        return;
    // The entries are cleared as well, so a second call cannot delete an engine twice.
    delete wrapper->realtimeEngine(0);
    wrapper->realtimeEngine(0) = nullptr;
    delete wrapper->mixdownEngine(0);
    wrapper->mixdownEngine(0) = nullptr;
    wrapper->clearCurrentEngine();
}
