#pragma once
// What the module benches share: the fixed noise they feed (the same samples in every bench, so
// their figures stand side by side) and the calling thread's CPU clock.

#include <cstddef>
#include <ctime>
#include <random>
#include <vector>

// `count` samples of uniform noise in [-0.3, 0.3), always the same ones.
inline std::vector<float> ovxBenchNoise(std::size_t count)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    std::vector<float> samples(count);
    for (float& v : samples)
        v = uniform(generator);
    return samples;
}

// Seconds of CPU time the calling thread has used.
inline double ovxBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
