// The cascades of double samples through double-precision filters, two streams side by side
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(double, DoubleFilter, 2)
OVX_SECTION_LANES_PAIR(double, DoubleFilter, 2)
