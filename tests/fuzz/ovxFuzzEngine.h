// A product engine of either build as the fuzz targets of chains and modules use it: made the way
// the plug-in makes one, two channels at 48 kHz, prepared; and the catalogue's modules by name.
#pragma once

#include "Snd3Catalogue.h"
#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"

#include <string>
#include <vector>

template <typename tFLOAT, int tQUALITYMODE>
struct ovxFuzzEngine
{
    ovxFormatWrapperLive wrapper;
    Snd3Native_Nova<tFLOAT, tQUALITYMODE> engine{&wrapper};
    ovxFuzzEngine()
    {
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(48000.0f);
        engine.prepareProcessing();
    }
};

// The catalogue's modules in its order, its removed records left out: a target picks a module by
// its index here, and the seed writer names the modules by the same indices.
inline const std::vector<std::string>& ovxFuzzCatalogue()
{
    static const std::vector<std::string> names = [] {
        ovxModuleCoreList list;
        snd3RegisterModules(list);
        std::vector<std::string> found;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].name.empty())
                found.push_back(list[i].name.ToStdString());
        return found;
    }();
    return names;
}
