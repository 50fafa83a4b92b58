// The cascades of double samples through double-precision filters, one stream
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(double, DoubleFilter, 1)
