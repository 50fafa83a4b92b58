// The cascades of float samples through double-precision filters, one stream
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(float, DoubleFilter, 1)
OVX_SECTION_LANES_MERGE(float, DoubleFilter, 1)
