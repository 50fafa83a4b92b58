// Trace rows of the preset manager and the bank files carry the manager's source name.
#pragma once

#include "ovxTrace.h"

#define OVX_PM_TRACE(level, ...) \
    trace("primitives/ovxAudioPlugin/ovxPresetManager", __LINE__, (level), __VA_ARGS__)
