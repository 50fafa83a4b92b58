// A product engine of either build as the fuzz targets of chains and modules use it: made the way
// the plug-in makes one, two channels at 48 kHz, prepared.
#pragma once

#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"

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
