#pragma once
// Limits for the filter records that presets carry into the amp-stage and modulation primitives
// (input and output shaping, colouring and colour filters). A damaged record may ask for gains of
// hundreds of dB; three such filters in a row would overflow the sample. In-range records (the
// filter editor goes to +-32 dB) are passed on unchanged.

#include "ovxCrackers.h"
#include "ovxcFilterRecord.h"

// Largest boost a stored band gain or output level may ask for, dB.
inline constexpr float ovxMaxStoredFilterDb = 60.0f;

// A copy of the record with its band gain and level held at or below ovxMaxStoredFilterDb (cuts
// and the silence level stay as they are; NaN is left to the filter's own sanitising).
inline ovxcFilterRecord ovxLimitFilterRecord(const ovxcFilterRecord& record) noexcept
{
    ovxcFilterRecord limited = record;
    if (limited.gainDb > ovxMaxStoredFilterDb)
        limited.gainDb = ovxMaxStoredFilterDb;
    if (limited.levelDb > ovxMaxStoredFilterDb)
        limited.levelDb = ovxMaxStoredFilterDb;
    return limited;
}
