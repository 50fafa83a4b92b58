// The stereo level tool's processing, preset block and parameters are the meter base's
// (utl_levels.cpp), with two levels.
#include "utl_stereo_levels.h"

#include "ovxcGenericNative.h"

void utl_stereo_levels_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("utl_stereo_levels", utl_stereo_levels, OVX_CATEGORY_TOOLS);
}
