// Trace rows and scopes of the preset manager and the bank files carry the manager's source name.
#pragma once

#include "ovxTrace.h"

#define OVX_PM_SOURCE "primitives/ovxAudioPlugin/ovxPresetManager"
#define OVX_PM_TRACE(level, ...) ::trace(OVX_PM_SOURCE, __LINE__, (level), __VA_ARGS__)
#define OVX_PM_SCOPE(name) \
    ::ovxScopeTrace OVX_SCOPE_CONCAT(ovxPmScope_, __LINE__)(OVX_PM_SOURCE, __LINE__, (name))
