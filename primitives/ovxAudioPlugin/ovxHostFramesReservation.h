#pragma once
// For a host that knows the length of its coming blocks before they arrive (a stream about to
// start, an audio server announcing a new period): the engine sizes its block buffers for host
// blocks of up to `frames` frames there and then, so that the first block of that length allocates
// nothing on the audio thread. Call it only while no block runs: before the stream's first block,
// or while the server holds its cycle for the new length. Engines and format wrappers offer it
// beside the engine interface; a format wrapper passes it to every engine it holds.
class ovxHostFramesReservation
{
public:
    virtual void reserveHostFrames(int frames) = 0;

protected:
    ~ovxHostFramesReservation() = default;
};
