/*
 * Describes a ready-made two-triode preamp by a constant record that its base class is constructed
 * with, registers it among the preamps, and instantiates both sample types here, where the
 * constructor template's body is.
 */
#include "pre_05.h"

#include "ovxcGenericNative.h"

namespace
{
const snd3TwoTriodeVariant kPre05 = {
    "pre_05", "SonderixGen3/pre_05", {"pre_05<float, 0>::OnPrepare", "pre_05<double, 1>::OnPrepare"},
    1,        // "Tweed guitar"
    25.0f,    // input stage's cathode capacitor, uF
    1.2e-10f, // the pot's bright capacitor, switched
    OVX_PARAM_PREAMP_FEATURE_2, true, true, false,
};
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
pre_05<tFLOAT, tQUALITYMODE>::pre_05(Sn_miscNativeAccess* engine)
    : snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>(engine, kPre05)
{
}

void pre_05_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_05", pre_05, OVX_CATEGORY_PREAMPS);
}

template class pre_05<float, 0>;
template class pre_05<double, 1>;
