#pragma once
// What the module probes (ovxTailProbe, ovxSetCostProbe, ovxSwitchProbe, ovxLockHoldProbe, ovxPlotProbe,
// ovxResponseProbe, the knob probe's pages) share beside the review sheets' measures: their command
// line, the ranged parameters and the tweak pages they turn as knobs.
//
// Not for the audio thread: everything here allocates.

#include "CreateDestroy.h"
#include "Sn_miscCoreAccess.h"
#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFormatWrapper.h"
#include "ovxStockParameters.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace ovxReview
{

// What the command lines of the module probes share: --data FOLDER, --rt or --md (that engine only),
// --shard K/N (every N-th module from the K-th) and the modules' names (none: the whole catalogue,
// which the caller fills in). `own(arg, i)` takes a probe's own options: it answers whether it took
// argv[i], moving i past a value it read. False when no data folder was given or the shard is not one.
struct ProbeCommand
{
    std::string data;
    std::vector<std::string> modules;
    int shard = 0, shards = 1;
    bool realtime = true, mixdown = true;

    template <typename tOWN>
    bool parse(int argc, char** argv, tOWN&& own)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string arg = argv[i];
            if (arg == "--data" && i + 1 < argc)
                data = argv[++i];
            else if (arg == "--shard" && i + 1 < argc)
                std::sscanf(argv[++i], "%d/%d", &shard, &shards);
            else if (arg == "--rt")
                mixdown = false;
            else if (arg == "--md")
                realtime = false;
            else if (!own(arg, i))
                modules.push_back(arg);
        }
        return !data.empty() && shards >= 1 && shard >= 0 && shard < shards;
    }
    // Whether the m-th module of the list is this shard's.
    bool mine(std::size_t m) const { return static_cast<int>(m % static_cast<std::size_t>(shards)) == shard; }
    // parse, and the factory content of the data folder linked; else the usage on the error stream.
    template <typename tOWN>
    bool start(int argc, char** argv, const char* usage, tOWN&& own)
    {
        if (!parse(argc, argv, own))
        {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
        ovxBenchInstallation::get().linkFactoryContent(std::filesystem::absolute(data).string());
        return true;
    }
    // The factory banks beside the linked content, which the program changes read: copies in the
    // run's own folder, so that a bank the probe makes or a program it saves stays there and the
    // build's banks stay as the build laid them out.
    void copyFactoryBanks() const
    {
        namespace fs = std::filesystem;
        const fs::path banks = fs::path(ovxBenchInstallation::get().folder) / "banks";
        std::error_code error;
        fs::create_directories(banks, error);
        for (const fs::directory_entry& e : fs::directory_iterator(fs::absolute(data) / "banks", error))
            if (e.is_regular_file())
                fs::copy_file(e.path(), banks / e.path().filename(), fs::copy_options::overwrite_existing, error);
    }
    // The modules named, or where none was named the whole catalogue but the hosted plug-in (which
    // hosts nothing in a probe), in the catalogue's order; the shard is the caller's to take.
    std::vector<std::string> namedOrPlayable() const
    {
        if (!modules.empty())
            return modules;
        std::vector<std::string> all;
        for (const std::string& m : snd3ModuleNames())
            if (m != "vsthost")
                all.push_back(m);
        return all;
    }
    // Whether a line (a program change's) holds one of the modules named; every line where none was.
    bool picks(const std::string& line) const
    {
        if (modules.empty())
            return true;
        for (const std::string& n : modules)
            if (line.find(n) != std::string::npos)
                return true;
        return false;
    }
    // probe.template operator()<float, 0>(name, "RT") and then <double, 1>(name, "MD") for each of
    // this shard's modules, in the engines asked for.
    template <typename tPROBE>
    void probeEach(tPROBE&& probe) const
    {
        for (const std::string& name : modulesToProbe())
        {
            if (realtime)
                probe.template operator()<float, 0>(name, "RT");
            if (mixdown)
                probe.template operator()<double, 1>(name, "MD");
        }
    }
    // For probes whose arguments name sections rather than modules: each of the sections named (or
    // of `all` where none was), probe.template operator()<float, 0>(section, "RT") and then
    // <double, 1>(section, "MD") in the engines asked for, the output flushed after each.
    template <typename tPROBE>
    void probeSections(const std::vector<std::string>& all, tPROBE&& probe) const
    {
        for (const std::string& section : modules.empty() ? all : modules)
        {
            if (realtime)
                probe.template operator()<float, 0>(section, "RT");
            if (mixdown)
                probe.template operator()<double, 1>(section, "MD");
            std::fflush(stdout);
        }
    }
    // This shard's modules: of those named, or of the whole catalogue where none was named.
    std::vector<std::string> modulesToProbe() const { return shardOf(modules.empty() ? snd3ModuleNames() : modules); }
    // This shard's of a list of modules.
    std::vector<std::string> shardOf(const std::vector<std::string>& all) const
    {
        std::vector<std::string> selected;
        for (std::size_t m = 0; m < all.size(); ++m)
            if (mine(m))
                selected.push_back(all[m]);
        return selected;
    }
};

// The ids of the ranged float parameters a module answers, its switch and output level left out:
// the knobs a host's automation or a panel turns from one end to the other.
inline std::vector<int> rangedFloatParameters(Sn_miscCoreAccess& module, const ovxStockParameterTable& stock)
{
    std::vector<int> ids;
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
            continue;
        float f = 0.0f;
        if (module.getFloat(id, &f) && stock[id].iType == OVX_PARAM_FLOAT && ovxHasMappableRange(stock[id]))
            ids.push_back(id);
    }
    return ids;
}

// An engine's chain, each module's interface, in either build.
inline std::vector<Sn_miscCoreAccess*> chainOf(Sn_miscNativeAccess* engine)
{
    std::vector<Sn_miscCoreAccess*> out;
    if (auto* rt = dynamic_cast<ovxcGenericNative<float, 0>*>(engine))
        out.assign(rt->modules().begin(), rt->modules().end());
    else if (auto* md = dynamic_cast<ovxcGenericNative<double, 1>*>(engine))
        out.assign(md->modules().begin(), md->modules().end());
    return out;
}

// An engine's current program as a host or the snapshot keeps it.
inline std::vector<unsigned char> programOf(Sn_miscNativeAccess* engine)
{
    unsigned char* data = nullptr;
    int size = 0;
    engine->getPreset(&data, &size);
    std::vector<unsigned char> out(data, data + std::max(size, 0));
    delete[] data;
    return out;
}

// The product engine of either build in the standalone host's wrapper, as a player's rig holds it:
// two channels at the rate asked for, the output limiter off, prepared; the chain empty.
struct ProbeHost
{
    ovxFormatWrapperLive wrapper;
    explicit ProbeHost(bool mixdown, float rate = 48000.0f)
    {
        ovxBenchInstallation::get().qualityMode(mixdown);
        createOurNativePlug(&wrapper);
        wrapper.setChannels(2);
        wrapper.setExternalSampleRate(rate);
        wrapper.setOutputLimiter(false);
        wrapper.prepareProcessing();
    }
    ~ProbeHost()
    {
        wrapper.unprepareProcessing();
        destroyOurNativePlug(&wrapper);
    }
    ProbeHost(const ProbeHost&) = delete;
    ProbeHost& operator=(const ProbeHost&) = delete;
    Sn_miscNativeAccess* e() { return wrapper.getCurrentEngine(); }
    std::vector<Sn_miscCoreAccess*> modules() { return chainOf(e()); }
    std::vector<unsigned char> chunk() { return programOf(e()); }
    void append(const char* name) { e()->insertModuleLast(e()->getStockIndex(name)); }
};

// An engine's stock parameter table, in either build.
inline const ovxStockParameterTable& stockOf(Sn_miscNativeAccess* engine)
{
    if (auto* rt = dynamic_cast<ovxcGenericNative<float, 0>*>(engine))
        return rt->stockParameters();
    return dynamic_cast<ovxcGenericNative<double, 1>*>(engine)->stockParameters();
}

// A tweak page a probe turns as a knob: a coefficient with a range.
inline bool isCoefficientKnob(const ovxTweakPage& page)
{
    return page.kind == OVX_TWEAK_COEFFICIENT && page.coefficient != nullptr && page.high > page.low;
}

// A name in a line of figures, its blanks as underscores, so that the line splits on blanks.
inline std::string lineName(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// A coefficient page's name in a line of figures.
inline std::string coefficientKnobName(const ovxTweakPage& page)
{
    return lineName("page:" + std::string(page.caption.utf8_str()));
}

} // namespace ovxReview
