// Pictures of the factory content, for a person to judge: the magnitude response of every cabinet
// impulse and the decay of every reverb impulse, read back through the program's impulse reader.
//
//   ovxContentPlots <data folder> <picture folder>
//
// Writes cabinets.png (all cabinets, closed backs solid, open backs dashed), one
// cabinet_<n>.png per file, speakers.png (the speaker types' bands) and reverbs.png (decay curves).

#include "ovxContentModels.h"
#include "ovxContentSpectrum.h"
#include "ovxImpulseFile.h"
#include "speaker_model.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1100, kHeight = 650, kLeft = 70, kRight = 260, kTop = 40, kBottom = 50;

struct Curve
{
    std::string label;
    std::vector<double> x, y;
    bool dashed = false;
};

void colour(cairo_t* cr, int i)
{
    static const double palette[][3] = {{0.85, 0.1, 0.1}, {0.1, 0.4, 0.85}, {0.1, 0.6, 0.2}, {0.7, 0.4, 0.0},
                                        {0.5, 0.1, 0.6}, {0.0, 0.6, 0.6}, {0.4, 0.4, 0.4}, {0.9, 0.5, 0.7}};
    const auto& c = palette[i % 8];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

// x on a log axis (xMin..xMax) or a linear one.
void plot(const std::string& path, const std::string& title, const std::vector<Curve>& curves, double xMin,
          double xMax, bool logX, double yMin, double yMax, const char* xLabel, const char* yLabel)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double w = kWidth - kLeft - kRight, h = kHeight - kTop - kBottom;
    auto px = [&](double x) {
        const double t = logX ? std::log(x / xMin) / std::log(xMax / xMin) : (x - xMin) / (xMax - xMin);
        return kLeft + t * w;
    };
    auto py = [&](double y) { return kTop + (yMax - y) / (yMax - yMin) * h; };

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    std::vector<double> ticks;
    if (logX)
        ticks = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    else
        for (double t = xMin; t <= xMax + 1e-9; t += (xMax - xMin) / 10)
            ticks.push_back(t);
    for (double t : ticks)
    {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, px(t), kTop);
        cairo_line_to(cr, px(t), kTop + h);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        char text[32];
        std::snprintf(text, sizeof text, logX ? (t >= 1000 ? "%.0fk" : "%.0f") : "%.2f", logX && t >= 1000 ? t / 1000 : t);
        cairo_move_to(cr, px(t) - 10, kTop + h + 18);
        cairo_show_text(cr, text);
    }
    for (double v = yMin; v <= yMax + 1e-9; v += 10)
    {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, kLeft, py(v));
        cairo_line_to(cr, kLeft + w, py(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", v);
        cairo_move_to(cr, kLeft - 35, py(v) + 4);
        cairo_show_text(cr, text);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, kLeft, kTop, w, h);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 15);
    cairo_move_to(cr, kLeft, 25);
    cairo_show_text(cr, title.c_str());
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, kLeft + w / 2 - 30, kHeight - 10);
    cairo_show_text(cr, xLabel);
    cairo_move_to(cr, 8, kTop - 10);
    cairo_show_text(cr, yLabel);

    cairo_rectangle(cr, kLeft, kTop, w, h);
    cairo_save(cr);
    cairo_clip(cr);
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        const Curve& c = curves[i];
        colour(cr, static_cast<int>(i));
        cairo_set_line_width(cr, 1.6);
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, c.dashed ? 2 : 0, 0);
        for (std::size_t k = 0; k < c.x.size(); ++k)
        {
            const double y = std::max(yMin - 20, std::min(yMax + 20, c.y[k]));
            if (k == 0)
                cairo_move_to(cr, px(c.x[k]), py(y));
            else
                cairo_line_to(cr, px(c.x[k]), py(y));
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_font_size(cr, 10);
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        colour(cr, static_cast<int>(i));
        const double y = kTop + 14.0 * static_cast<double>(i) + 8;
        cairo_move_to(cr, kLeft + w + 8, y);
        cairo_line_to(cr, kLeft + w + 28, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, kLeft + w + 32, y + 4);
        cairo_show_text(cr, curves[i].label.substr(0, 40).c_str());
    }
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

Curve response(const std::string& label, const float* x, std::size_t n, std::size_t stride, double rate, double offsetDb)
{
    Curve c;
    c.label = label;
    for (int k = 0; k <= 300; ++k)
    {
        const double f = 20.0 * std::pow(1000.0, k / 300.0);
        c.x.push_back(f);
        c.y.push_back(ovxContentSpectrum::levelDb(x, n, stride, f, rate) - offsetDb);
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ovxContentPlots <data folder> <picture folder>\n");
        return 2;
    }
    const std::string data = argv[1], pictures = argv[2];
    std::vector<Curve> all;
    int index = 0;
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        ovxImpulseData impulse;
        if (ovxImpulseFile::read(wxString::FromUTF8(data + "/impulses/" + cab.file), ovxImpulseLimits{}, impulse)
            != ovxImpulseStatus::ok)
        {
            std::fprintf(stderr, "cannot read %s\n", cab.file);
            return 1;
        }
        const std::size_t n = static_cast<std::size_t>(impulse.frames);
        const double mid = ovxContentSpectrum::bandDb(impulse.samples.get(), n, 1, 300, 2000, impulse.sampleRate);
        Curve c = response(cab.file, impulse.samples.get(), n, 1, impulse.sampleRate, mid);
        c.dashed = cab.back == ovxContent::Back::open;
        plot(pictures + "/cabinet_" + std::to_string(index++) + ".png", std::string(cab.file) + ": " + cab.description,
             {c}, 20, 20000, true, -60, 20, "Hz", "dB (0 = mean of 300 Hz..2 kHz)");
        all.push_back(c);
    }
    plot(pictures + "/cabinets.png", "Cabinet impulses (open backs dashed)", all, 20, 20000, true, -60, 20, "Hz", "dB");

    // The speaker types as the speaker model's bands and fixed filters shape them.
    std::vector<Curve> speakers;
    for (const ovxContent::SpeakerType& type : ovxContent::speakerTypes())
    {
        speaker_model<double, 1> model;
        model.applyModel(48000.0f, ovxContent::speakerBlock(type));
        model.designFixedFilters(48000.0f);
        std::vector<float> h(8192);
        for (std::size_t i = 0; i < h.size(); ++i)
        {
            double v = i == 0 ? 1.0 : 0.0;
            for (int k = 0; k < 8; ++k)
                if (model.m_bandOn[k])
                    v = model.m_band[k].processBiquad(v, 0);
            v = model.m_lowShelf.processBiquad(v, 0);
            h[i] = static_cast<float>(model.m_lowPass.processBiquad(v, 0));
        }
        speakers.push_back(response(std::to_string(type.number) + " " + type.description, h.data(), h.size(), 1, 48000, 0));
    }
    plot(pictures + "/speakers.png", "Speaker types: bands and fixed filters", speakers, 20, 20000, true, -60, 20, "Hz", "dB");

    std::vector<Curve> decays;
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        ovxImpulseData impulse;
        if (ovxImpulseFile::read(wxString::FromUTF8(data + "/reverbs/" + reverb.file), ovxImpulseLimits{}, impulse)
            != ovxImpulseStatus::ok)
        {
            std::fprintf(stderr, "cannot read %s\n", reverb.file);
            return 1;
        }
        const std::size_t step = 240;
        const std::vector<double> curve = ovxContentSpectrum::decayCurveDb(
            impulse.samples.get(), static_cast<std::size_t>(impulse.frames), static_cast<std::size_t>(impulse.channels), step);
        Curve c;
        c.label = reverb.file;
        for (std::size_t k = 0; k < curve.size(); ++k)
        {
            c.x.push_back(static_cast<double>(k * step) / impulse.sampleRate);
            c.y.push_back(curve[k]);
        }
        decays.push_back(c);
        std::vector<Curve> spectrum = {response(reverb.file, impulse.samples.get(), static_cast<std::size_t>(impulse.frames),
                                                static_cast<std::size_t>(impulse.channels), impulse.sampleRate, 0)};
        plot(pictures + "/reverb_" + std::to_string(decays.size() - 1) + ".png", std::string(reverb.file) + ": " + reverb.description,
             spectrum, 20, 20000, true, -20, 60, "Hz", "dB");
    }
    plot(pictures + "/reverbs.png", "Reverb impulses: energy decay (Schroeder)", decays, 0, 3.5, false, -90, 0, "s", "dB");
    return 0;
}
