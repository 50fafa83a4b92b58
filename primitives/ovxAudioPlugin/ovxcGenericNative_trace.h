#pragma once
// Trace rows and scopes of the generic engine carry the engine's source name, and scopes are
// named after the engine's build, e.g. "ovxcGenericNative<double, 1>::moveModule".

#include "ovxTrace.h"

#define OVX_GN_SOURCE "primitives/ovxAudioPlugin/ovxcGenericNative"
#define OVX_GN_TRACE(level, ...) ::trace(OVX_GN_SOURCE, __LINE__, (level), __VA_ARGS__)
#define OVX_GN_SCOPE(method)                                                                        \
    ::ovxScopeTrace ovxGnScope(OVX_GN_SOURCE, __LINE__,                                            \
                               tQUALITYMODE == 1 ? "ovxcGenericNative<double, 1>::" method          \
                                                 : "ovxcGenericNative<float, 0>::" method)
