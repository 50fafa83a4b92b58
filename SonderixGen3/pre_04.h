#pragma once
// A two-triode bass preamp: two 7025 triodes on 375 V around a "Tweed bass" tone stack, whose deep
// switch (19) swaps two components of its middle network. Mono.

#include "Snd3TwoTriodePreamp.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_04 : public snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>
{
public:
    explicit pre_04(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(pre_04)
};

void pre_04_register(ovxModuleCoreList& cores);
