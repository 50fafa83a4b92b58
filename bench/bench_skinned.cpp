// What the shipped skin's controls cost to redraw for a new value: the knob turns its body at half
// resolution under its fixed light, with shadow, back plate and handle; a film strip crossfades two
// frames over decoration and label; a needle meter draws its needle between its layers; each over a
// panel background, with the images of the data folder's skins. The baseline is the least any redraw
// does: the background under the control copied and one layer of its size blended over it. Ends
// with the ratios and what redrawing some of a rack's controls every frame costs. (bench_controls
// measures the repaint of a whole rack of composed controls; bench_bitmap the pixel operations.)
//
// Needs a display (the controls are windows); under Xvfb:  xvfb-run build/bin/bench_skinned
#include "ovxBenchTimes.h"
#include "ovxFilmStripControl.h"
#include "ovxKnob.h"
#include "ovxNeedleDisplay.h"
#include "ovxPaths.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <cstdio>
#include <cstdlib>

namespace
{
struct Rig
{
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    ovxBitmapPtr background;
    ovxKnob* knob = nullptr;
    ovxFilmStripControl* strip = nullptr;
    ovxNeedleDisplay* needle = nullptr;
};

Rig* g_rig = nullptr;

template <typename T> T* make(Rig& r, int x, const char* folder, int type)
{
    T* c = new T(r.panel, wxID_ANY, wxPoint(x, 20));
    c->setMin(0.0f);
    c->setMax(1.0f);
    c->setBitmapPath(folder);
    c->setType(type);
    c->parentBackground = &r.background;
    c->OnBackgroundChanged();
    return c;
}

bool setUp()
{
    if (!std::getenv("DISPLAY"))
        return false;
    static char name[] = "bench_skinned";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return false;
    wxInitAllImageHandlers();
    g_installationPath = OVX_BENCH_DATA_DIR;
    g_rig = new Rig;
    Rig& r = *g_rig;
    r.frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(750, 128));
    r.panel = new wxPanel(r.frame, wxID_ANY, wxPoint(0, 0), wxSize(750, 128));
    r.background =
        std::make_shared<ovxBitmap>(wxString(OVX_BENCH_DATA_DIR) + "/skins/empty_below.jpg", wxBITMAP_TYPE_ANY);
    r.knob = make<ovxKnob>(r, 40, "skins", 2);
    r.strip = make<ovxFilmStripControl>(r, 140, "skins", 20);
    r.needle = make<ovxNeedleDisplay>(r, 260, "skins", 1);
    return r.knob->imagesLoaded && r.strip->imagesLoaded && r.needle->imagesLoaded;
}

// A full redraw for a new value. The value is stored straight into the control: setValue would
// also ask the toolkit for a repaint, which the toolkit gathers into one per frame.
void redraw(benchmark::State& state, ovxControl* c)
{
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.99f ? 0.0f : v + 0.013f;
        c->value = v;
        c->dirty = true;
        c->composeBackBuffer();
        benchmark::DoNotOptimize(c->backBuffer.get());
    }
}

void BM_KnobRedraw(benchmark::State& state)
{
    if (!g_rig)
        return state.SkipWithError("no display");
    redraw(state, g_rig->knob);
}

void BM_FilmStripRedraw(benchmark::State& state)
{
    if (!g_rig)
        return state.SkipWithError("no display");
    redraw(state, g_rig->strip);
}

void BM_NeedleRedraw(benchmark::State& state)
{
    if (!g_rig)
        return state.SkipWithError("no display");
    redraw(state, g_rig->needle);
}

// The baseline at the knob's size: background copied, one layer blended.
void BM_Baseline(benchmark::State& state)
{
    if (!g_rig)
        return state.SkipWithError("no display");
    const int w = g_rig->knob->cachedWidth, h = g_rig->knob->cachedHeight;
    ovxBitmap target(w, h);
    ovxBitmap layer(*g_rig->knob->overlayImage);
    for (auto _ : state)
    {
        target.copyRectRows(g_rig->background.get(), 0, 0, w, h, 40, 20);
        target.alphaBlit(&layer, 0, 0, 1.0f);
        benchmark::DoNotOptimize(target.rowPixels(0));
    }
}

BENCHMARK(BM_Baseline);
BENCHMARK(BM_KnobRedraw);
BENCHMARK(BM_FilmStripRedraw);
BENCHMARK(BM_NeedleRedraw);

void printRatios(const ovxBenchTimes& times)
{
    const double base = times.time("BM_Baseline/");
    if (base <= 0)
    {
        std::printf("\n(no display: nothing measured; run it under Xvfb)\n");
        return;
    }
    std::printf("\nRedraw for a new value against the baseline (background copy and one blend, %d x %d)\n",
                g_rig->knob->cachedWidth, g_rig->knob->cachedHeight);
    std::printf("%-22s %10s %8s\n", "control", "ns", "ratio");
    const struct
    {
        const char* name;
        const char* bench;
    } rows[] = {{"knob 2 (48 px)", "BM_KnobRedraw/"},
                {"film strip 20 (64 px)", "BM_FilmStripRedraw/"},
                {"needle 1 (120 px)", "BM_NeedleRedraw/"}};
    for (const auto& r : rows)
    {
        const double t = times.time(r.bench);
        if (t > 0)
            std::printf("%-22s %10.0f %8.1f\n", r.name, t, t / base);
    }
    // Controls whose value changes are composed again in the frame: a knob the user turns, meters,
    // automated parameters.
    const double knob = times.time("BM_KnobRedraw/");
    if (knob > 0)
        for (int moving : {4, 16, 128})
            std::printf("%3d knobs redrawn for new values at 30 fps: %.3f of one core\n", moving,
                        knob * 1e-9 * moving * 30);
}
}   // namespace

int main(int argc, char** argv)
{
    const bool ready = setUp();
    if (!ready && g_rig)
        std::fprintf(stderr, "bench_skinned: the skin's images did not load from %s\n", OVX_BENCH_DATA_DIR);
    return ovxBenchMain(argc, argv, printRatios);
}
