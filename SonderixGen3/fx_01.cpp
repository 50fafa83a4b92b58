/*
 * Supplies just the defaults and the registration of the three-band filter; the filtering comes
 * from the base class template.
 */
#include "fx_01.h"

#include "ovxcGenericNative.h"

template <typename tFLOAT, int tQUALITYMODE>
fx_01<tFLOAT, tQUALITYMODE>::fx_01(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // Band n starts at frequencies[n], so band 0 gets 600 Hz.
    const float frequencies[3] = {600.0f, 1000.0f, 1000.0f};
    for (int n = 0; n < 3; ++n)
        Base::Bands::writeDefaults(this->m_preset.bands, n, frequencies[n]);
}

void fx_01_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_01", fx_01, OVX_CATEGORY_EFFECTS);
}

template class fx_01<float, 0>;
template class fx_01<double, 1>;
