// The cascades of float samples through single-precision filters, two streams side by side
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(float, FloatFilter, 2)
OVX_SECTION_LANES_MERGE(float, FloatFilter, 2)
OVX_SECTION_LANES_PAIR(float, FloatFilter, 2)
