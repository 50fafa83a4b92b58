// FFTReal forward plus inverse beside FFTW's real transforms (r2c + c2r, one thread, FFTW_MEASURE),
// at the lengths the convolver, tuners and analysers use. Ends with a table of ratios ours / FFTW.

#include "FFTReal.h"
#include "ovxBenchTimes.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Times a forward and inverse real transform pair in FFTReal and in FFTW on identical noise, in
// float and double. FFTW's loop must also refill its input, so a third benchmark times that copy
// alone and the closing table subtracts it. The benchmarks and the table are linked only by
// benchmark names: printRatios rebuilds strings such as BM_FFTW<float>/128 to look the times up,
// so names, types and lengths have to agree in both places.
template <typename T>
std::vector<T> noise(int n)
{
    // The constant seed gives every benchmark of the same type and length the same samples, so
    // differences in time don't come from the data.
    std::mt19937 generator(17);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> v(static_cast<std::size_t>(n));
    for (T& x : v)
        x = static_cast<T>(uniform(generator));
    return v;
}

template <typename T>
void BM_FFTReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FFTReal<T> fft(n);
    const std::vector<T> signal = noise<T>(n);
    std::vector<T> spectrum(static_cast<std::size_t>(n)), back(static_cast<std::size_t>(n));
    for (auto _ : state)
    {
        // The argument order differs between the two calls: the forward transform takes its
        // destination first, the inverse takes its source first. The spectrum is the first
        // argument in both.
        fft.forwardTransform(spectrum.data(), signal.data());
        fft.inverseTransform(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    // An item is one sample taken through both directions, so the items rate covers the pair and
    // not a single transform.
    state.SetItemsProcessed(state.iterations() * n);
}

// The two FFTW precisions behind one face.
template <typename T>
struct Fftw;

// Owns the two plans and the two arrays they were planned on. The caller writes its input into
// real, and run leaves the result of the round trip in that same array.
template <>
struct Fftw<float>
{
    fftwf_plan forward, inverse;
    float* real;
    fftwf_complex* complex;
    explicit Fftw(int n)
    {
        real = fftwf_alloc_real(static_cast<std::size_t>(n));
        // The spectrum of a real signal is conjugate symmetric, so n / 2 + 1 bins hold all of it:
        // 65 bins for n = 128.
        complex = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        // A plan remembers the arrays it was made for, so both allocations must come first and the
        // pointers must stay the same until the last execute.
        forward = fftwf_plan_dft_r2c_1d(n, real, complex, FFTW_MEASURE);
        // A complex-to-real transform may overwrite its input. That does no harm here, because the
        // forward transform rewrites the spectrum before each inverse.
        inverse = fftwf_plan_dft_c2r_1d(n, complex, real, FFTW_MEASURE);
    }
    ~Fftw()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(real);
        fftwf_free(complex);
    }
    void run()
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
    }
};

// The same sequence through the double precision interface, whose plans and functions are separate
// from the fftwf_ ones and can't be mixed with them.
template <>
struct Fftw<double>
{
    fftw_plan forward, inverse;
    double* real;
    fftw_complex* complex;
    explicit Fftw(int n)
    {
        real = fftw_alloc_real(static_cast<std::size_t>(n));
        complex = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        forward = fftw_plan_dft_r2c_1d(n, real, complex, FFTW_MEASURE);
        inverse = fftw_plan_dft_c2r_1d(n, complex, real, FFTW_MEASURE);
    }
    ~Fftw()
    {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(real);
        fftw_free(complex);
    }
    void run()
    {
        fftw_execute(forward);
        fftw_execute(inverse);
    }
};

template <typename T>
void BM_FFTW(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fftw<T> fftw(n);  // planning with FFTW_MEASURE overwrites the arrays: fill them afterwards
    const std::vector<T> signal = noise<T>(n);
    for (auto _ : state)
    {
        // The unscaled inverse grows the signal by n per round; restore it as FFTReal reads fresh input.
        std::copy(signal.begin(), signal.end(), fftw.real);
        fftw.run();
        benchmark::DoNotOptimize(fftw.real);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Cost of the copy FFTW's loop carries, so the ratio compares transforms only.
template <typename T>
void BM_FFTWCopyOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<T> target(static_cast<std::size_t>(n));
    const std::vector<T> signal = noise<T>(n);
    for (auto _ : state)
    {
        std::copy(signal.begin(), signal.end(), target.data());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied samples as read, so the copy can't be dropped from
        // the loop.
        benchmark::ClobberMemory();
    }
}

// Each length becomes the suffix of a benchmark name. printRatios repeats this list, so a length
// added only here is measured but gets no row in the table.
void lengths(benchmark::internal::Benchmark* b)
{
    for (int n : {128, 512, 4096, 16384})
        b->Arg(n);
}

BENCHMARK_TEMPLATE(BM_FFTReal, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FFTW, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FFTWCopyOnly, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FFTReal, double)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FFTW, double)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_FFTWCopyOnly, double)->Apply(lengths);

// Prints one row for each type and length. A pair is skipped when either transform has a negative
// time, while a missing copy time merely counts as zero.
void printRatios(const ovxBenchTimes& times)
{
    std::printf("\nFFTReal forward + inverse against FFTW r2c + c2r (CPU time, median when repeated)\n");
    std::printf("%-8s %7s %12s %12s %8s\n", "type", "N", "FFTReal ns", "FFTW ns", "ratio");
    for (const char* type : {"float", "double"})
    {
        for (int n : {128, 512, 4096, 16384})
        {
            const std::string suffix = std::string("<") + type + ">/" + std::to_string(n);
            const double ours = times.time("BM_FFTReal" + suffix);
            const double theirs = times.time("BM_FFTW" + suffix);
            const double copy = times.time("BM_FFTWCopyOnly" + suffix);
            if (ours < 0 || theirs < 0)
                continue;
            // The FFTW column shows this net time: 1000 ns for the loop and 40 ns for the copy
            // print as 960. A ratio above 1 means FFTReal took longer.
            const double fftw = theirs - (copy > 0 ? copy : 0.0);
            std::printf("%-8s %7d %12.1f %12.1f %8.2f\n", type, n, ours, fftw, ours / fftw);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
