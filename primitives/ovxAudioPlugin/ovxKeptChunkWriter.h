#pragma once
// For a format wrapper that hands the host its program chunks from buffers it keeps: the engine
// writes the chunk, the same bytes as getPreset, into the wrapper's buffer, which grows only for a
// chunk longer than any it held before. A host that reads the state on its audio thread (an
// autosave between its blocks) then has nothing allocated there. Any thread, as getPreset; the
// buffer is the caller's alone while the call runs. Engines offer it beside the engine interface.

#include <vector>

class ovxKeptChunkWriter
{
public:
    virtual bool getPresetInto(std::vector<unsigned char>& chunk) = 0;

protected:
    ~ovxKeptChunkWriter() = default;
};
