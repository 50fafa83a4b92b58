// The cost of the bitmap pixel operations per megapixel, beside copying the same bytes with
// memcpy (the least any whole-image operation can cost), and of a knob-sized redraw (background
// copy, rotated body with overlay and shadow, relief) with what a rack of knobs costs at 30 frames
// per second. Ends with a table of ns per megapixel and the ratio to the copy.

#include "ovxBenchTimes.h"
#include "ovxBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 1024;   // one megapixel (2^20 pixels)
constexpr double kMegapixels = kSide * double(kSide) / 1e6;

// A bitmap with varied colours and alphas, the same on every run.
std::unique_ptr<ovxBitmap> picture(int w, int h, int seed)
{
    auto bitmap = std::make_unique<ovxBitmap>(w, h);
    for (int y = 0; y < h; ++y)
    {
        unsigned char* p = bitmap->rowPixels(y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            p[0] = static_cast<unsigned char>(x * 3 + seed);
            p[1] = static_cast<unsigned char>(y * 5 + seed);
            p[2] = static_cast<unsigned char>((x ^ y) + seed);
            p[3] = static_cast<unsigned char>((x + y) * 7 + seed);
        }
    }
    return bitmap;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<unsigned char> from(std::size_t(kSide) * kSide * 4, 7), to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// One operation on a megapixel destination; setUp makes the sources once.
template <typename tOP>
void runOp(benchmark::State& state, tOP op)
{
    auto destination = picture(kSide, kSide, 1);
    auto source = picture(kSide, kSide, 2);
    auto other = picture(kSide, kSide, 3);
    for (auto _ : state)
    {
        op(*destination, *source, *other);
        benchmark::DoNotOptimize(destination->rowPixels(0));
        benchmark::ClobberMemory();
    }
}

void BM_AlphaBlit(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.alphaBlit(&a, 0, 0, 0.8f); });
}
void BM_AddBlit(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.addBlit(&a, 0, 0, 0.8f); });
}
void BM_CrossfadeBlitRect(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap& b) { d.crossfadeBlitRect(&a, &b, 0.3f, 0, 0, -1, -1, 0, 0, 0.8f); });
}
void BM_TintRect(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap&, ovxBitmap&) { d.tintRect(*wxWHITE, 0, 0, 10000, 10000, 0.3f); });
}
void BM_CopyRectRows(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.copyRectRows(&a, 0, 0, kSide, kSide, 0, 0); });
}
void BM_ReliefBlit(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.reliefBlit(&a); });
}
void BM_ToRelief(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap&, ovxBitmap&) { d.toRelief(0.5f); });
}
void BM_ModifyHsl(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap&, ovxBitmap&) { d.modifyHsl(0.01f, 0.0f, 0.0f, 1.0f); });
}
void BM_BoxBlur2(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.boxBlurFrom(&a, 2); });
}
void BM_ZoomFrom(benchmark::State& s)
{
    runOp(s, [](ovxBitmap& d, ovxBitmap& a, ovxBitmap&) { d.zoomFrom(&a, 1.5f); });
}
void BM_DrawShadowFrames(benchmark::State& s)
{
    // Edge shading touches only edges: 64 nested frames per run.
    runOp(s, [](ovxBitmap& d, ovxBitmap&, ovxBitmap&) {
        for (int i = 0; i < 64; ++i)
            d.drawShadow(wxRect(i * 8, i * 8, kSide - 16 * i, kSide - 16 * i), 64);
    });
}

// Scaling by two: the destination is a megapixel, the source four (halving) or a quarter (doubling).
void BM_HalveFrom(benchmark::State& state)
{
    auto destination = picture(kSide, kSide, 1);
    auto source = picture(2 * kSide, 2 * kSide, 2);
    for (auto _ : state)
    {
        destination->halveFrom(source.get());
        benchmark::ClobberMemory();
    }
}
void BM_DoubleFrom(benchmark::State& state)
{
    auto destination = picture(kSide, kSide, 1);
    auto source = picture(kSide / 2, kSide / 2, 2);
    for (auto _ : state)
    {
        destination->doubleFrom(source.get());
        benchmark::ClobberMemory();
    }
}
// The knob's rotation with overlay and shadow onto a megapixel target.
void BM_DrawRotated(benchmark::State& state)
{
    auto destination = picture(kSide, kSide, 1);
    auto source = picture(2 * kSide, 2 * kSide, 2);
    auto overlay = picture(kSide, kSide, 3);
    auto shadow = picture(kSide, kSide, 4);
    float angle = 0.0f;
    for (auto _ : state)
    {
        destination->drawRotated(source.get(), overlay.get(), shadow.get(), angle, 1.0f);
        angle += 0.01f;
        benchmark::ClobberMemory();
    }
}

// One knob of 48 x 48 redrawn as a control composes it: its panel background copied in, the body
// (96 x 96) turned with its overlay and shadow, the relief laid over.
constexpr int kKnob = 48;
void BM_KnobRedraw(benchmark::State& state)
{
    auto panel = picture(750, 150, 5);
    auto buffer = picture(kKnob, kKnob, 1);
    auto body = picture(2 * kKnob, 2 * kKnob, 2);
    auto overlay = picture(kKnob, kKnob, 3);
    auto shadow = picture(kKnob, kKnob, 4);
    auto relief = picture(kKnob, kKnob, 6);
    relief->toRelief(0.5f);
    float angle = 0.0f;
    for (auto _ : state)
    {
        buffer->copyRectRows(panel.get(), 0, 0, kKnob, kKnob, 100, 40);
        buffer->drawRotated(body.get(), overlay.get(), shadow.get(), angle, 1.0f);
        buffer->reliefBlit(relief.get());
        angle += 0.01f;
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_CopyRectRows);
BENCHMARK(BM_AlphaBlit);
BENCHMARK(BM_AddBlit);
BENCHMARK(BM_CrossfadeBlitRect);
BENCHMARK(BM_TintRect);
BENCHMARK(BM_ReliefBlit);
BENCHMARK(BM_ToRelief);
BENCHMARK(BM_ModifyHsl);
BENCHMARK(BM_BoxBlur2);
BENCHMARK(BM_ZoomFrom);
BENCHMARK(BM_DrawShadowFrames);
BENCHMARK(BM_HalveFrom);
BENCHMARK(BM_DoubleFrom);
BENCHMARK(BM_DrawRotated);
BENCHMARK(BM_KnobRedraw);

void printRatios(const ovxBenchTimes& times)
{
    const double copy = times.time("BM_Memcpy/");
    std::printf("\nBitmap operations per megapixel (CPU time), beside memcpy of the same bytes\n");
    std::printf("%-22s %14s %8s\n", "operation", "ms / Mpixel", "ratio");
    for (const char* name : {"BM_Memcpy", "BM_CopyRectRows", "BM_AlphaBlit", "BM_AddBlit", "BM_CrossfadeBlitRect",
                             "BM_TintRect", "BM_ReliefBlit", "BM_ToRelief", "BM_ModifyHsl", "BM_BoxBlur2",
                             "BM_ZoomFrom", "BM_DrawShadowFrames", "BM_HalveFrom", "BM_DoubleFrom", "BM_DrawRotated"})
    {
        const double t = times.time(std::string(name) + "/");
        if (t < 0 || copy <= 0)
            continue;
        std::printf("%-22s %14.3f %8.1f\n", name + 3, t / kMegapixels / 1e6, t / copy);
    }
    const double knob = times.time("BM_KnobRedraw/");
    if (knob > 0)
    {
        // A rack of ten panels of eight knobs, every knob redrawn at 30 frames per second.
        const double share = knob * 80 * 30 / 1e9;
        std::printf("\nKnob redraw, %d x %d: %.1f us; 80 knobs at 30 frames per second take %.1f %% of one core\n",
                    kKnob, kKnob, knob / 1e3, share * 100.0);
    }
}
} // namespace

int main(int argc, char** argv)
{
    return ovxBenchMain(argc, argv, printRatios);
}
