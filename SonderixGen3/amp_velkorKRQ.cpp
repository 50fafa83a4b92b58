/*
 * Registers the KRQ amp in the amps category and instantiates its template for single precision at
 * quality mode 0 and double precision at mode 1.
 */
#include "amp_velkorKRQ.h"

#include "Snd3AmpModels.h"
#include "ovxSuiteExclusions.h"
#include "ovxcGenericNative.h"

OVX_SUITE_EXCLUSION("amp_velkorKRQ", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_EXCLUSION("amp_velkorKRQ", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

void amp_velkorKRQ_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_velkorKRQ", amp_velkorKRQ, OVX_CATEGORY_AMPS);
}

template class amp_velkorKRQ<float, 0>;
template class amp_velkorKRQ<double, 1>;
