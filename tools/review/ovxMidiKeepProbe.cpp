// What a player's MIDI set-up keeps: controllers learnt to parameters of a chain of three modules and
// to the engine's output level, followed through what he does to the chain and its programs in both
// engines (a move, an insert in front, a delete, a replace, a module preset loaded, a program saved
// and loaded, a program change by MIDI, the chunk a host or the snapshot keeps, the chain cleared, a
// split chain taken apart, two mappings on one controller, a program that names the chain header as
// -2). After each, every controller is sent at its two ends: which module's parameter moved (by the
// module itself, not its place), and the output level of a sine through the chain.
//
//   ovxMidiKeepProbe --data build/bin/data [--rt | --md]

#include "CreateDestroy.h"
#include "Snd3Catalogue.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"
#include "ovxStockParameters.h"
#include "ovxcGenericNative.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kCC = 0xB0;

struct Host : ovxReview::ProbeHost
{
    explicit Host(bool mixdown) : ProbeHost(mixdown) {}
    double rmsDb()
    {
        const int n = 4800;
        std::vector<float> l(256), r(256);
        double sum = 0;
        int count = 0;
        for (int at = 0; at < n * 4; at += 256)
        {
            for (int i = 0; i < 256; ++i)
                l[i] = r[i] = 0.1f * std::sin(2 * M_PI * 220.0 * (at + i) / 48000.0);
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {l.data(), r.data()};
            wrapper.processReplacing(ins, outs, 256);
            if (at >= n * 2)
                for (int i = 0; i < 256; ++i, ++count)
                    sum += double(l[i]) * l[i];
        }
        return 10 * std::log10(sum / count + 1e-30);
    }
};

std::string nameOf(Sn_miscCoreAccess* m)
{
    return m ? std::string(m->moduleName()) : std::string("-");
}

// The first ranged float of a module, after `skip` of them.
int knob(Host& h, Sn_miscCoreAccess* m, int skip = 0)
{
    std::vector<int> ids = ovxReview::rangedFloatParameters(*m, ovxReview::stockOf(h.e()));
    return ids.size() > static_cast<std::size_t>(skip) ? ids[skip] : -1;
}

void showMap(Host& h, const char* what)
{
    ovxParamMap* map = h.e()->getParamMap();
    const int count = h.e()->getModuleCount();
    std::printf("  map after %s: %zu entries, chain %d;", what, map->size(), count);
    int stale = 0;
    for (std::size_t n = 0; n < map->size(); ++n)
    {
        const PARAM_MAP_ENTRY& e = (*map)[n];
        if (e.iModuleIndex >= count)
            ++stale;
        if (e.iStatus < 0)
            continue;
        std::printf(" [%d %s id %d st %d d1 %d]", e.iModuleIndex,
                    std::string(h.e()->getParamMapModuleName(static_cast<int>(n)).utf8_str()).c_str(), e.iParameterId,
                    e.iStatus, e.iData1);
    }
    std::printf(" stale %d\n", stale);
}

// Which modules' parameters each controller moves: every ranged float of every module read before
// and after the controller at 0 and then at 127.
void sendAll(Host& h, const std::vector<int>& ccs, const char* what)
{
    showMap(h, what);
    for (int cc : ccs)
    {
        std::vector<Sn_miscCoreAccess*> mods = h.modules();
        auto snapshot = [&]() {
            std::map<std::pair<Sn_miscCoreAccess*, int>, float> s;
            for (Sn_miscCoreAccess* m : mods)
                for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
                {
                    float f = 0;
                    if (id != OVX_PARAM_MODULE_OUTPUT_LEVEL && m->getFloat(id, &f))
                        s[{m, id}] = f;
                }
            float f = 0;
            h.e()->getFloat(28, &f);
            s[{nullptr, 28}] = f;
            return s;
        };
        h.e()->processMidiMessage(kCC, cc, 0);
        auto low = snapshot();
        const double lowDb = h.rmsDb();
        h.e()->processMidiMessage(kCC, cc, 127);
        auto high = snapshot();
        const double highDb = h.rmsDb();
        std::printf("    CC %d moves:", cc);
        for (auto& [key, v] : high)
            if (low[key] != v)
                std::printf(" %s#%d id %d (%g -> %g)", key.first ? nameOf(key.first).c_str() : "engine",
                            key.first ? h.e()->getModuleIndex(key.first) : -1, key.second, low[key], v);
        std::printf("; out %.2f -> %.2f dB\n", lowDb, highDb);
    }
}

void probe(bool mixdown)
{
    std::printf("== %s engine\n", mixdown ? "mix-down" : "real-time");
    Host h(mixdown);
    h.e()->loadEmptyPreset();
    h.append("delay");
    h.append("eq8");
    h.append("chorus");
    std::vector<Sn_miscCoreAccess*> m = h.modules();
    const int kDelay = knob(h, m[0]), kEq = knob(h, m[1]), kChorus = knob(h, m[2]), kDelay2 = knob(h, m[0], 1), kChorus2 = knob(h, m[2], 1);
    std::printf("  knobs: delay %d/%d eq8 %d chorus %d/%d\n", kDelay, kDelay2, kEq, kChorus, kChorus2);
    h.e()->setParamMapEntry(0, kDelay, kCC, 20);
    h.e()->setParamMapEntry(1, kEq, kCC, 21);
    h.e()->setParamMapEntry(2, kChorus, kCC, 22);
    h.e()->setParamMapEntry(-1, 28, kCC, 7);
    // Two mappings on one controller.
    h.e()->setParamMapEntry(0, kDelay2, kCC, 23);
    h.e()->setParamMapEntry(2, kChorus2, kCC, 23);
    const std::vector<int> ccs{20, 21, 22, 23, 7};
    sendAll(h, ccs, "learning");

    const std::vector<unsigned char> learnt = h.chunk();

    h.e()->moveModule(0, 2);
    sendAll(h, ccs, "moving the delay last");
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);

    h.e()->insertModuleBefore(h.modules()[0], h.e()->getStockIndex("fx_volume"));
    sendAll(h, ccs, "inserting before the first");
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);

    h.e()->deleteModule(h.modules()[1]);
    sendAll(h, ccs, "deleting the eq");
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);

    h.e()->replaceModule(h.modules()[1], h.e()->getStockIndex("flanger"));
    sendAll(h, ccs, "replacing the eq by a flanger");
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);

    {
        Sn_miscCoreAccess* d = h.modules()[0];
        unsigned char* blob = d->getModulePreset(11);
        const int size = d->getModulePresetSize(11);
        d->resetModulePreset();
        d->setModulePreset(blob, size, 11);
        delete[] blob;
        sendAll(h, ccs, "a module preset loaded into the delay");
    }

    // The chunk a host keeps, and the snapshot, back into a new engine of the same build.
    {
        Host other(mixdown);
        other.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);
        sendAll(other, ccs, "the chunk into a new engine");
        Host cross(!mixdown);
        cross.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);
        sendAll(cross, ccs, "the chunk into a new engine of the other build");
    }

    // A program saved into a bank, another loaded by MIDI, and back.
    const int bank = h.e()->newBank();
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);
    const int slot = h.e()->saveProgramToBank(wxString(), bank, "midikeep", 5);
    std::printf("  saved into bank %d slot %d\n", bank, slot);
    h.e()->processMidiMessage(0xC0, 0, 0);
    sendAll(h, ccs, "program change 0");
    h.e()->processMidiMessage(0xC0, slot, 0);
    sendAll(h, ccs, "program change back");

    h.e()->loadEmptyPreset();
    sendAll(h, ccs, "clearing the chain");

    // A split chain taken apart: the branch modules keep theirs.
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);
    h.e()->insertModuleAfter(h.modules()[0], h.e()->getStockIndex("utl_splitter_merge"));
    sendAll(h, ccs, "a split inserted after the delay");
    h.e()->moveModule(4, 2); // the eq into branch A
    sendAll(h, ccs, "the eq moved into branch A");
    h.e()->deleteModule(h.modules()[1]);
    sendAll(h, ccs, "splitter A deleted");

    // A program that names the chain header -2, learnt again from the header (-1).
    h.e()->setPreset(learnt.data(), static_cast<int>(learnt.size()), false);
    for (PARAM_MAP_ENTRY& e : *h.e()->getParamMap())
        if (e.iModuleIndex < 0)
            e.iModuleIndex = -2;
    h.e()->setParamMapEntry(-1, 28, kCC, 11);
    sendAll(h, {7, 11}, "the header's level learnt again as CC 11 on a -2 program");
    h.e()->setParamMapEntry(-1, 28, -1, -1);
    sendAll(h, {7, 11}, "the header's level cleared");
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    if (!command.start(argc, argv, "ovxMidiKeepProbe --data FOLDER [--rt | --md]",
                       [](const std::string&, int&) { return false; }))
        return 2;
    command.copyFactoryBanks();
    if (command.realtime)
        probe(false);
    if (command.mixdown)
        probe(true);
    return 0;
}
