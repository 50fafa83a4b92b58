#include "pre_04.h"

#include "ovxcGenericNative.h"

namespace
{
const snd3TwoTriodeVariant kPre04 = {
    "pre_04", "SonderixGen3/pre_04", {"pre_04<float, 0>::OnPrepare", "pre_04<double, 1>::OnPrepare"},
    7,        // "Tweed bass"
    5.0f,     // input stage's cathode capacitor, uF
    1.0e-10f, // the pot's bright capacitor, always in
    OVX_PARAM_PREAMP_FEATURE_1, false, false, true,
};
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
pre_04<tFLOAT, tQUALITYMODE>::pre_04(Sn_miscNativeAccess* engine)
    : snd3TwoTriodePreamp<tFLOAT, tQUALITYMODE>(engine, kPre04)
{
}

void pre_04_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_04", pre_04, OVX_CATEGORY_PREAMPS);
}

template class pre_04<float, 0>;
template class pre_04<double, 1>;
