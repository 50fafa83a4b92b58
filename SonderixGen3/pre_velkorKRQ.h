#pragma once
// The KRQ preamp: the whole three-channel KRQ amplifier without a cabinet (the circuit in
// Snd3KRQAmplifier.h, its preamp build), filed under "Preamps".

#include "Snd3KRQAmplifier.h"

template <typename tFLOAT, int tQUALITYMODE>
class pre_velkorKRQ : public snd3KRQAmplifier<tFLOAT, tQUALITYMODE, false>
{
public:
    explicit pre_velkorKRQ(Sn_miscNativeAccess* engine) : snd3KRQAmplifier<tFLOAT, tQUALITYMODE, false>(engine) {}
    OVX_MODULE_CREATE_FUNCTION(pre_velkorKRQ)
};

void pre_velkorKRQ_register(ovxModuleCoreList& cores);
