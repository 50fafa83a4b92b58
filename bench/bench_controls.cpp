// What the skinned controls cost on screen: a rack of 80 knob-sized controls repainted whole
// (each paint draws its composed back buffer; nothing is recomposed), beside the same rack where
// every control also recomposes (a knob's turned body, relief and the conversion for the screen).
// The ratio of the two, and each as a share of one core at 30 frames per second. Each iteration
// does for every control what its paint handler does (compose when dirty, convert for the screen,
// draw the buffer), drawing into one off-screen picture of the rack, so that neither the event
// loop's wait for the next frame nor the toolkit's own work per window nor the display server is
// counted. Needs a display for the toolkit (tools/test.sh's Xvfb, or the desktop); without one it
// says so and measures nothing.

#include "ovxBenchTimes.h"
#include "ovxControl.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kKnob = 48;
constexpr int kPanels = 10;
constexpr int kKnobsPerPanel = 8;
constexpr int kKnobs = kPanels * kKnobsPerPanel;

std::unique_ptr<ovxBitmap> picture(int w, int h, int seed)
{
    auto bitmap = std::make_unique<ovxBitmap>(w, h);
    for (int y = 0; y < h; ++y)
    {
        unsigned char* p = bitmap->rowPixels(y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            const int dx = x - w / 2, dy = y - h / 2;
            p[0] = static_cast<unsigned char>(x * 3 + seed);
            p[1] = static_cast<unsigned char>(y * 5 + seed);
            p[2] = static_cast<unsigned char>((x ^ y) + seed);
            p[3] = static_cast<unsigned char>(dx * dx + dy * dy < w * w / 5 ? 255 : 0);
        }
    }
    return bitmap;
}

// A knob-like control: its body turns with the value over the panel background.
class BenchKnob : public ovxControl
{
public:
    BenchKnob(wxWindow* parent, const wxPoint& at, const ovxBitmap* body, const ovxBitmap* layer)
        : ovxControl(parent, wxID_ANY, at, wxSize(kKnob, kKnob)), m_pBody(body), m_pLayer(layer)
    {
        setMin(0.0f);
        setMax(1.0f);
        setBitmapPath("bench");
        setType(0);
        reliefBackground = true;
    }
    bool OnLoadBitmaps() override { return true; }

    bool OnDoComposeBitmap() override
    {
        ++composes;
        return backBuffer->drawRotated(m_pBody, m_pLayer, m_pLayer, 3.926875f - valueToAngle(value), drawOpacity);
    }

    int composes = 0;

private:
    const ovxBitmap* m_pBody;
    const ovxBitmap* m_pLayer;
};

struct Rack
{
    wxFrame* frame = nullptr;
    std::vector<BenchKnob*> knobs;
    ovxBitmapPtr background;
    std::unique_ptr<ovxBitmap> body = picture(2 * kKnob, 2 * kKnob, 2);
    std::unique_ptr<ovxBitmap> layer = picture(kKnob, kKnob, 3);

    Rack()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "rack", wxPoint(0, 0), wxSize(760, 760));
        auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(760, 760));
        background = std::shared_ptr<ovxBitmap>(picture(760, 760, 5).release());
        for (int p = 0; p < kPanels; ++p)
            for (int k = 0; k < kKnobsPerPanel; ++k)
            {
                auto* knob = new BenchKnob(panel, wxPoint(20 + k * 90, 10 + p * 74), body.get(), layer.get());
                knob->parentBackground = &background;
                knob->setValue(0.1f * k);
                knobs.push_back(knob);
            }
        frame->Show();
        for (int i = 0; i < 5; ++i)
            wxYield();
        paint();
    }
    ~Rack() { frame->Destroy(); }
    // Invalidates the rack and lets the toolkit paint every control (a bounded wait).
    // Every control's paint, into one picture of the rack.
    void paint()
    {
        wxMemoryDC dc(screen);
        for (BenchKnob* knob : knobs)
        {
            knob->composeBackBuffer();
            dc.DrawBitmap(knob->backBuffer->asWxBitmap(), knob->GetPosition(), false);
        }
    }
    wxBitmap screen{760, 760, 24};
};

bool startToolkit()
{
    static bool started = [] {
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        static char name[] = "bench_controls";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv);
    }();
    return started;
}

void BM_RackRepaint(benchmark::State& state)
{
    if (!startToolkit())
    {
        state.SkipWithError("no display");
        return;
    }
    Rack rack;
    const int before = rack.knobs[0]->composes;
    for (auto _ : state)
        rack.paint();
    state.counters["composes"] = rack.knobs[0]->composes - before;
}

void BM_RackRecomposeAndRepaint(benchmark::State& state)
{
    if (!startToolkit())
    {
        state.SkipWithError("no display");
        return;
    }
    Rack rack;
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v > 0.9f ? 0.0f : v + 0.01f;
        for (BenchKnob* knob : rack.knobs)
            knob->setValue(v);
        rack.paint();
    }
}

BENCHMARK(BM_RackRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RackRecomposeAndRepaint)->Unit(benchmark::kMicrosecond);

void printRatios(const ovxBenchTimes& times)
{
    const double repaint = times.time("BM_RackRepaint/");
    const double recompose = times.time("BM_RackRecomposeAndRepaint/");
    if (repaint <= 0 || recompose <= 0)
    {
        std::printf("\nNo display: nothing measured.\n");
        return;
    }
    // The reporter gives times in the benchmarks' unit (microseconds).
    std::printf("\nA rack of %d knobs of %d x %d pixels (CPU time)\n", kKnobs, kKnob, kKnob);
    std::printf("%-34s %12s %14s\n", "", "us / frame", "core at 30 fps");
    std::printf("%-34s %12.1f %13.1f%%\n", "repaint (back buffers drawn)", repaint, repaint * 30 / 1e4);
    std::printf("%-34s %12.1f %13.1f%%\n", "every knob recomposed and repainted", recompose, recompose * 30 / 1e4);
    std::printf("%-34s %12.1f\n", "ratio", recompose / repaint);
}
} // namespace

int main(int argc, char** argv)
{
    const int result = ovxBenchMain(argc, argv, printRatios);
    if (wxTheApp)
        wxEntryCleanup();
    return result;
}
