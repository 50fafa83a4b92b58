// What the hosted_plugin and hosted_editor targets and their scripted plug-in
// (ovxFuzzScriptedPlugin.cpp) share: the input, read by both from one place in the order the calls
// come. The host's side of a session reads the driver's actions, and every call the host makes of
// the plug-in reads that call's answers next (the reading of bytes, integers, reals and byte
// strings of ovxFuzzVstSession.h); past the input's end every read is zero, which the plug-in
// answers as a well-made stereo plug-in and the driver takes as the session's end.
#pragma once

#include "ovxFuzzVstSession.h"

// What the driver does, one byte each (modulo the count), then that action's values:
//   prepare: rate (real), longest block (integer), channels (a byte over kOvxFuzzHostedChannels),
//     the block size told with exact sizes (integer);
//   process: frames (integer), channels (a byte), a byte whose low two bits pick the driver's
//     signal (silence, a tone, noise, noise at 1e-40) and whose top bit says a rate (real) follows;
//   chunk: a byte (bit 0: the chunk is handed back); set chunk: bytes; params: a byte (eight values
//     a unit, reals), a byte (bit 0: all of them, else an integer count, at most all); parameter:
//     index (integer), value (real); text: a byte (name, display, label, program name), index
//     (integer);
//   program: integer; MIDI: a byte (bit 0: a flood beyond the queue, else a byte for the count),
//     status, data 1, data 2; exact sizes, suspend or resume, report: a byte (bit 0);
//   the outer host's time: a byte (bit 0: none), else position, rate, nanoseconds, quarter notes,
//     tempo, bar start, cycle start and end (reals), signature and flags (integers).
enum ovxFuzzHostedAction : std::uint8_t
{
    ovxFuzzHostedPrepare,
    ovxFuzzHostedProcess,
    ovxFuzzHostedChunk,
    ovxFuzzHostedSetChunk,
    ovxFuzzHostedParams,
    ovxFuzzHostedParameter,
    ovxFuzzHostedText,
    ovxFuzzHostedProgram,
    ovxFuzzHostedMidi,
    ovxFuzzHostedEditorRect,
    ovxFuzzHostedExactSizes,
    ovxFuzzHostedTimeRequest,
    ovxFuzzHostedSuspendResume,
    ovxFuzzHostedReload,
    ovxFuzzHostedUnload,
    ovxFuzzHostedFileTest,
    ovxFuzzHostedReport,
    ovxFuzzHostedOuterTime,
    ovxFuzzHostedCount
};

// What the hosted_editor target's driver does with the host object and its editor window, one
// byte each (modulo the count): open the window (the editor layer's), idle ticks (a byte: one to
// four), a slider moved (a byte picks it, a real is its value), the window's close box, the host's
// toggle and close, an unload, a load, the toolkit's turn, a new host object.
enum ovxFuzzEditorAction : std::uint8_t
{
    ovxFuzzEditorOpen,
    ovxFuzzEditorTick,
    ovxFuzzEditorSlider,
    ovxFuzzEditorCloseBox,
    ovxFuzzEditorToggle,
    ovxFuzzEditorClose,
    ovxFuzzEditorUnload,
    ovxFuzzEditorReload,
    ovxFuzzEditorTurn,
    ovxFuzzEditorNewHost,
    ovxFuzzEditorCount
};

// The channel counts a block or a preparation asks for: the module's one and two most often, wider
// ones the host serves, and counts it refuses.
inline constexpr int kOvxFuzzHostedChannels[] = {2, 1, 2, 1, 3, 4, 6, 8, 2, 0, -1, 64, 257};
inline constexpr std::size_t kOvxFuzzHostedChannelCount = sizeof kOvxFuzzHostedChannels / sizeof kOvxFuzzHostedChannels[0];

// The room a host's text buffer gives a plug-in: the longest text it may write, terminator
// included (the host reads no further).
inline constexpr std::size_t kOvxFuzzHostedTextRoom = 256;
