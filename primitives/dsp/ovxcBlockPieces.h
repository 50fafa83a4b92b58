#pragma once
// A block longer than the buffers that were sized for it, played in pieces: ovxcInPieces(frames,
// longest, play) calls play(at, count) for frames at .. at + count - 1, in order from 0, each piece
// longest frames but the last; longest of 0 or less means no limit, and a block that fits (or one
// of no frames) is one call play(0, frames). Whoever processes sample by sample in order plays the
// pieces exactly as the whole block. Audio thread; no allocation.

#include <cstdint>

template <typename tINT, typename tPLAY>
inline void ovxcInPieces(tINT frames, tINT longest, tPLAY&& play)
{
    if (longest <= 0 || frames <= longest)
    {
        play(tINT(0), frames);
        return;
    }
    for (tINT at = 0; at < frames; at += longest)
        play(at, frames - at < longest ? frames - at : longest);
}
