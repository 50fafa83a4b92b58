// A file-open counter for tests and probes: the binary that links it replaces the C library's
// open, openat and fopen (and their 64-bit names) with ones that count every file opened on a thread while that thread has
// armed a counter, and then open it as the C library does. Link the target ovx_test_opencounter
// (with the dynamic loader's library) into the executable.
//
//   { ovxOpenCounter opens; engine.processReplacing(in, out, 256); EXPECT_EQ(opens.opens(), 0); }
#pragma once

class ovxOpenCounter
{
public:
    ovxOpenCounter();   // arms the calling thread, from 0
    ~ovxOpenCounter();  // disarms it
    ovxOpenCounter(const ovxOpenCounter&) = delete;
    ovxOpenCounter& operator=(const ovxOpenCounter&) = delete;

    // Files opened on the arming thread since construction.
    long opens() const;
};
