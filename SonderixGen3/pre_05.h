#pragma once
// A two-triode guitar preamp: two 7025 triodes on 375 V around a "Tweed guitar" tone stack; the
// bright switch (20) takes the volume pot's bright capacitor in and out. Mono.

#include "Snd3TwoTriodePreamp.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_05 : public snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>
{
public:
    explicit pre_05(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_05)
};

void pre_05_register(ovxModuleCoreList& cores);
