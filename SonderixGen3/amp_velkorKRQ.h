#pragma once
// The KRQ amp model: the three-channel KRQ amplifier (the circuit in Snd3KRQAmplifier.h, its amp
// build) filed under "Amps", naming the cabinet that follows it into a chain.

#include "Snd3KRQAmplifier.h"

#include <wx/string.h>

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorKRQ : public snd3KRQAmplifier<tFLOAT, tQUALITYMODE, true>
{
public:
    static constexpr const char* kDefaultCabinetFile = "Velkor Collection/KRQ 4x12/bo bm3 (b).ewav";

    explicit amp_velkorKRQ(Sn_miscNativeAccess* engine) : snd3KRQAmplifier<tFLOAT, tQUALITYMODE, true>(engine) {}
    OVX_MODULE_CREATE_FUNCTION(amp_velkorKRQ)

    // Relative to the impulse-response folder.
    wxString getDefaultCabinetFile() override { return kDefaultCabinetFile; }
};

void amp_velkorKRQ_register(ovxModuleCoreList& cores);
