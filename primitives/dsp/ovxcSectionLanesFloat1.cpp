// The cascades of float samples through single-precision filters, one stream
// (the kernels: ovxcSectionLanesKernel.h).
#include "ovxcSectionLanesKernel.h"

OVX_SECTION_LANES(float, FloatFilter, 1)
OVX_SECTION_LANES_MERGE(float, FloatFilter, 1)
