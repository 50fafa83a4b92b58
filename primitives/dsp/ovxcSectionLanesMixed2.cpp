// The cascades of float samples through double-precision filters, two streams side by side
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(float, DoubleFilter, 2)
OVX_SECTION_LANES_MERGE(float, DoubleFilter, 2)
