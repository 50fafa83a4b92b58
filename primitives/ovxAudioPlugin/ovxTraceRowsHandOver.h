#pragma once
// For a format wrapper whose host called it on the host's audio thread outside the engine's own
// entries (a query between blocks): the rows the call traced wait in the trace queue
// (ovxAudioThreadRows), and the engine's fault thread is woken to write them, also while no block
// plays. Any thread; takes no lock and allocates nothing. Engines offer it beside the engine
// interface.
class ovxTraceRowsHandOver
{
public:
    virtual void handTraceRowsOver() = 0;

protected:
    ~ovxTraceRowsHandOver() = default;
};
