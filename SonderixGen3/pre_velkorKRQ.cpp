#include "pre_velkorKRQ.h"

#include "ovxSuiteExclusions.h"
#include "ovxcGenericNative.h"

// Every field is held where it acts, the tube records by the stages; nine tube stages each at the
// loudest their records allow still swing far beyond the suite's bound for a broken block.
OVX_SUITE_EXCLUSION("pre_velkorKRQ", ovxSuiteCheck::hostilePresets,
                    "a block whose every tube record is damaged at once (each stage at its held maximum of gain and "
                    "supply) swings beyond the suite's bound of 100; finite, checked in test_preamps_a");

void pre_velkorKRQ_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_velkorKRQ", pre_velkorKRQ, OVX_CATEGORY_PREAMPS);
}

OVX_SUITE_EXCLUSION("pre_velkorKRQ", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);

template class pre_velkorKRQ<float, 0>;
template class pre_velkorKRQ<double, 1>;
