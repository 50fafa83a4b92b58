#pragma once
// Records the modulation tests share: the pedals' factory settings.

#include "ovxcChorus.h"

// The chorus pedal's factory settings: speed 0.1, depth 2, feedback 4, 20 ms in a 200 ms line,
// width 9, mix 90 %, colouring 5, with its three colouring filters.
inline ovxcChorusRecord chorusPedalDefaults()
{
    ovxcChorusRecord r;
    r.speed = 0.1f;
    r.depth = 2;
    r.feedback = 4;
    r.delayMs = 20;
    r.bufferLength = 200;
    r.width = 9;
    r.mixPercent = 90;
    r.coloring = 5;
    const float filters[3][5] = {{278, 6, 0.5f, 0, 2}, {1678, 16, 0.5f, 0, 3}, {5678, 0, 0.7f, 0, 4}};
    for (int i = 0; i < 3; ++i)
    {
        r.coloringFilter[i].frequency = filters[i][0];
        r.coloringFilter[i].gainDb = filters[i][1];
        r.coloringFilter[i].q = filters[i][2];
        r.coloringFilter[i].levelDb = filters[i][3];
        r.coloringFilter[i].type = int(filters[i][4]);
    }
    return r;
}
