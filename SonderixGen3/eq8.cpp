/*
 * Creates and registers the equaliser core, giving each band its defaults at 1000 Hz; filtering
 * and parameter handling are inherited from the band module.
 */
#include "eq8.h"

#include "ovxcGenericNative.h"

template <typename tFLOAT, int tQUALITYMODE>
eq8<tFLOAT, tQUALITYMODE>::eq8(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void eq8<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    for (int n = 0; n < 8; ++n)
        Base::Bands::writeDefaults(this->m_preset.bands, n, 1000.0f);
}

void eq8_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("eq8", eq8, OVX_CATEGORY_EFFECTS);
}

template class eq8<float, 0>;
template class eq8<double, 1>;
