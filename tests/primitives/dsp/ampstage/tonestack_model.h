#pragma once
// An independent model of the 30 tone-stack circuits, for the tests only.
//
// Written from the circuit descriptions (component values, pot tapers, measured curves), not from
// the tone stack's code, and in a different form: double precision throughout, tapers as powers
// (r^(2(1-x))) and log1p, parallel resistances as product over sum, breakpoint tables read by a
// lookup of its own. For a type and knob fractions it gives every section's level (output gain
// included) and corner frequencies in Hz, and the band gains of the measured band-split types.
// From these the frequency response follows analytically: each section is the first-order
// high pass and low pass that the filter design puts at those corners (pole exp(-6.283 f / fs),
// zeros at z = 1 and z = -0.12), and the stack sums the sections or splits bands top-down.

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

namespace tonestack_model {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double k = 1e3, M = 1e6, pF = 1e-12, nF = 1e-9;

struct Section
{
    double level;
    double highPassHz;  // 0: no high pass; infinite: a zero-resistance leg (corner beyond the band)
    double lowPassHz;   // 0: no low pass
};

struct Stack
{
    std::vector<Section> sections;
    bool bandSplit = false;
    double bandGains[5] = {1, 1, 1, 1, 1};
};

inline double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
inline double taper(double x, double r) { return std::pow(r, 2.0 * (1.0 - clamp01(x))); }
inline double antiTaper30(double x) { return 1.0 - taper(1.0 - x, 0.3); }
inline double ln1000(double x) { return 1.0 - std::log1p(1000.0 * (1.0 - x)) / std::log(1001.0); }
inline double ln5(double x) { return 1.0 - std::log1p(5.0 * (1.0 - x)) / std::log(6.0); }
inline double par(double a, double b) { return (a > 0 && b > 0) ? a * b / (a + b) : 1.0; }
inline double gainOfDb(double db) { return std::exp(db / 8.656); }
inline double corner(double r, double c) { return c > 0 ? (r > 0 ? 1.0 / (2.0 * M_PI * r * c) : kInf) : 0.0; }

// Piecewise-linear lookup over (x, y) points in any order of x, clamped at the ends.
inline double lookup(std::vector<std::pair<double, double>> points, double x)
{
    std::sort(points.begin(), points.end());
    if (x <= points.front().first)
        return points.front().second;
    if (x >= points.back().first)
        return points.back().second;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (x <= points[i].first)
        {
            const auto [x0, y0] = points[i - 1];
            const auto [x1, y1] = points[i];
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    return points.back().second;
}

inline void add(Stack& s, double level, double r1, double c1, double r2 = 0, double c2 = 0)
{
    s.sections.push_back({level, corner(r1, c1), corner(r2, c2)});
}

// The classic stack: treble cap into the treble pot (optionally bridged), bass and middle below the
// slope resistor, and a loss of 4 dB per 350 kOhm that the load falls below 500 kOhm.
inline void classic(Stack& s, double rs, double rt, double rb, double rm, double ct, double cb, double cm,
                    double rload, double rbright, double gb, double m, double t)
{
    const double lossDb = rload > 500000 ? 0.0 : (rload - 500000) * 4.0 / 350000.0;
    const double trebleLeg = rbright > 0 ? rt * (1 - t) + par(rbright, rt * t) : rt;
    add(s, t, par(trebleLeg, rload), ct);
    add(s, gainOfDb(-3 * t) * gb * gainOfDb(lossDb), rb * gb, cb, rs, cm);
    add(s, gainOfDb(lossDb) * rm * m / (rm * m + rs), rs, cm);
}

inline void bandSplit(Stack& s, bool crunch, double b, double m, double t)
{
    using P = std::vector<std::pair<double, double>>;
    const P fa = crunch ? P{{250, 20000}, {200, 11000}, {150, 8300}, {100, 7350}, {50, 7000}}
                        : P{{250, 22000}, {200, 11200}, {150, 8200}, {100, 7000}, {50, 6500}};
    const P ga = crunch ? P{{250, 10}, {200, -0.5}, {150, -6.1}, {100, -10.6}, {50, -16}, {25, -20.5}, {5, -28}}
                        : P{{250, 11.9}, {200, 2}, {150, -3.6}, {100, -8.5}, {50, -15}, {25, -20}, {5, -28}};
    const P fb = crunch ? P{{250, 17500}, {200, 7000}, {150, 5000}, {100, 4300}, {50, 3886}, {25, 3750}, {5, 3600}}
                        : P{{250, 19000}, {200, 8000}, {150, 5300}, {100, 4300}, {50, 3750}, {25, 3600}, {5, 3425}};
    const P gbT = crunch ? P{{250, 12.5}, {200, 1.36}, {150, -4.3}, {100, -9}, {50, -14.7}, {25, -19.4}, {5, -27}}
                         : P{{250, 14}, {200, 4.4}, {150, -1.5}, {100, -6.9}, {50, -13.5}, {25, -18.8}, {5, -27}};
    const P fc = crunch ? P{{250, 655}, {200, 480}, {150, 420}, {100, 390}, {50, 370}}
                        : P{{250, 660}, {200, 490}, {150, 425}, {100, 390}, {50, 370}, {25, 350}};
    const P gc = crunch ? P{{250, 1.1}, {200, -7.2}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -35}}
                        : P{{250, 2}, {200, -5}, {150, -9.6}, {100, -14}, {50, -19.5}, {25, -25}, {5, -35}};
    const P fd = crunch ? P{{250, 610}, {200, 425}, {150, 375}, {100, 355}, {50, 350}}
                        : P{{250, 610}, {200, 420}, {150, 360}, {100, 337}};
    const P gd = crunch ? P{{250, -0.2}, {200, -9}, {150, -14}, {100, -18}, {50, -22}, {25, -26}, {5, -35}}
                        : P{{250, 0.5}, {200, -7.2}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -33}};
    const P ge = crunch ? P{{250, 16}, {200, 7}, {150, 0.5}, {100, -5.5}, {50, -13}, {25, -20}, {5, -35}}
                        : P{{250, 16}, {200, 7}, {150, 0.6}, {100, -5.5}, {50, -13.4}, {25, -19}, {5, -24}};
    const double xt = 250 * antiTaper30(t), xm = 250 * antiTaper30(m), xb = 250 * antiTaper30(b);
    s.bandSplit = true;
    s.bandGains[0] = gainOfDb(lookup(ga, xt) - lookup(ga, 250));
    s.bandGains[1] = gainOfDb(lookup(gbT, xt) - lookup(gbT, 250));
    s.bandGains[2] = gainOfDb(lookup(gc, xm) - lookup(gc, 250));
    s.bandGains[3] = gainOfDb(lookup(gd, xm) - lookup(gd, 250));
    s.bandGains[4] = gainOfDb(lookup(ge, xb) - lookup(ge, 250));
    for (double f : {lookup(fa, xt), lookup(fb, xt), lookup(fc, xm), lookup(fd, xm)})
        s.sections.push_back({1.0, f, 0.0});
}

// The stack of circuit `id` for knob fractions b, m, t (0..1), switch 0 and the owner's load
// resistance (type 19). An id without a circuit is the single 7 Hz high pass of "No tonestack".
inline Stack build(int id, double b, double m, double t, bool sw = false, double load = 0)
{
    Stack s;
    double outputDb = 0;
    switch (id)
    {
    case 0: case 10: case 6:  // bass and middle pots in series
    {
        const double ct = id == 0 ? 470 * pF : id == 10 ? 250 * pF : 680 * pF;
        const double cbm = id == 6 ? 20 * nF : 22 * nF;
        const double rs = id == 6 ? 47 * k : 33 * k;
        add(s, t, 220 * k, ct);
        add(s, 1, 25 * k * (1 - m) + M * ln1000(b), cbm, rs, cbm);
        add(s, 25 * k * m / (rs + 25 * k), rs, cbm);
        outputDb = -5;
        break;
    }
    case 1: case 3: case 7: case 23: case 24:  // tweed style
    {
        struct Row { double tt, ct, cb, rs, cm, rx, db; };
        const Row row = id == 1 ? Row{ln5(t), 250 * pF, 100 * nF, 100 * k, 47 * nF, 10 * k * m, -1}
                      : id == 3 ? Row{ln5(t), 150 * pF, 100 * nF, 75 * k, 47 * nF, 30 * k * m, -2}
                      : id == 7 ? Row{ln5(t), 500 * pF, 100 * nF, 100 * k, sw ? 94 * nF : 47 * nF, sw ? 2 * k : 8.2 * k, -1}
                      : id == 23 ? Row{t, 150 * pF, 22 * nF, 91 * k, 22 * nF, 25 * k * m, -1}
                                 : Row{t, 250 * pF, 22 * nF, 68 * k, 22 * nF, 25 * k * m, -1};
        add(s, row.tt, 250 * k, row.ct);
        add(s, 1, 250 * k * ln1000(b), row.cb, row.rs, row.cm);
        add(s, row.rx / (row.rs + row.rx), row.rs, row.cm);
        outputDb = row.db;
        break;
    }
    case 25: case 26:  // Tarrow
    {
        const double rs = id == 25 ? 100 * k : 39 * k;
        add(s, t, 230 * k, id == 25 ? 330 * pF : 560 * pF);
        add(s, 1, 390 * k * taper(b, id == 25 ? 0.15 : 0.1), 22 * nF, rs, 22 * nF);
        add(s, 21 * k * m / (rs + 21 * k * m), rs, 22 * nF);
        outputDb = -1;
        break;
    }
    case 4: classic(s, 56 * k, 220 * k, M, 22 * k, 220 * pF, 22 * nF, 22 * nF, M, -1, taper(b, 0.3), m, t); outputDb = -3; break;
    case 5: classic(s, 47 * k, 220 * k, M, 25 * k, 500 * pF, 20 * nF, 20 * nF, M, -1, taper(b, 0.3), m, t); outputDb = 0; break;
    case 11: classic(s, 47 * k, 250 * k, M, 25 * k, 570 * pF, 22 * nF, 22 * nF, 500 * k, -1, taper(b, 0.3), m, t); outputDb = -2.6; break;
    case 12:
        classic(s, 68 * k, 250 * k, M, 25 * k, sw ? 47 * nF : 270 * pF, 22 * nF, 22 * nF, sw ? par(500 * k, 220 * k) : 500 * k,
                -1, taper(b, 0.3), m, t);
        outputDb = -2.6;
        break;
    case 13: classic(s, 47 * k, 250 * k, M, 25 * k, 470 * pF, 22 * nF, 22 * nF, M, -1, taper(b, 0.3), m, t); outputDb = -5; break;
    case 14: classic(s, 33 * k, 250 * k, M, 25 * k, 570 * pF, 22 * nF, 22 * nF, M, -1, taper(b, 0.3), m, t); outputDb = -5; break;
    case 17:
        classic(s, 100 * k, 250 * k, 250 * k, 10 * k, 270 * pF, 100 * nF, 22 * nF, 1.5 * M, -1, taper(b, 0.3), taper(m, 0.3),
                taper(t, 0.2));
        outputDb = -3.7;
        break;
    case 18:
        classic(s, 100 * k, 250 * k, M, 20 * k, 270 * pF, 100 * nF, 33 * nF, 750 * k, -1, taper(b, 0.05), taper(m, 0.3),
                taper(t, 0.3));
        break;
    case 19:
        classic(s, 56 * k, 250 * k, M, 25 * k, 270 * pF, 22 * nF, 22 * nF, load > 0 ? load : 500 * k, -1, taper(b, 0.3),
                taper(m, 0.3), taper(t, 0.3));
        break;
    case 27:
        classic(s, 56 * k, 500 * k, 500 * k, 50 * k, 220 * pF, 22 * nF, 22 * nF, 1.5 * M, sw ? 220 * k : -1, taper(b, 0.3), m, t);
        outputDb = -3;
        break;
    case 29:
        classic(s, 100 * k, 250 * k, 250 * k, 20 * k, 270 * pF, 22 * nF, 22 * nF, M, -1, taper(b, 0.15), m, taper(t, 0.15));
        outputDb = -3;
        break;
    case 22:  // halved middle capacitor, 15 nF across the middle leg
    {
        const double gb = taper(b, 0.1), rh = 50 * k * m / 2;
        add(s, t, 250 * k, 270 * pF);
        add(s, gainOfDb(-3 * t) * gb, 250 * k * gb, 100 * nF, 68 * k, 47 * nF / 2);
        add(s, rh / (68 * k + rh), 68 * k, 47 * nF / 2, rh, 15 * nF);
        outputDb = -2.9;
        break;
    }
    case 8:  // Wren
    {
        const double bb = ln5(b), tt = ln5(t);
        const double rb = M * bb, rt = M * tt, rx = par(M - rb, 10 * k);
        add(s, 0.64102566 * tt, (M - rt) + par(rt, 600 * k), 47 * pF);
        add(s, 0.060240965 * 600 * k / (rt + 600 * k), 156 * k, 44 * nF);
        add(s, 600 * k / (rt + 600 * k + rx) * rb / (156 * k + rb), rx + 156 * k, 22 * nF, par(M - rx, 1.0 / 8.076923e-6), 22 * nF);
        break;
    }
    case 28:  // PK12
    {
        const double rx = sw ? M : 220 * k, gb = taper(b, 0.3);
        const double rtp = 500 * k * (1 - t) + par(rx, 500 * k * t);
        const double rw = par(50 * k * m, 56 * k);
        add(s, t, par(rtp, 1.5 * M), 220 * pF);
        add(s, gb * gainOfDb(-3 * t), 500 * k * gb, 22 * nF, 56 * k, 22 * nF);
        add(s, rw / (rw + 56 * k), 56 * k, 22 * nF);
        outputDb = -3;
        break;
    }
    case 2:  // Kest'rl, measured corners
    {
        using P = std::vector<std::pair<double, double>>;
        const double bb = ln5(b), mm = ln5(m);
        const P ka{{1, -11.5}, {0.7, -14}, {0.5, -17.4}, {0.2, -22.4}, {0.1, -26.2}, {0, -31.2}};
        const P kb{{0, 380}, {0.1, 340}, {0.2, 330}, {0.3, 320}, {0.4, 300}, {0.7, 270}, {1, 260}};
        const P kc{{0, 1600}, {0.1, 1500}, {0.2, 1400}, {0.3, 1300}, {0.4, 1200}, {0.7, 1100}, {1, 980}};
        const P kd{{0, -50}, {0.1, -35.7}, {0.2, -25.2}, {0.3, -23.6}, {0.4, -21.6}, {0.7, -19.3}, {1, -13.8}};
        const P ke{{0, -50}, {1, -20}};
        s.sections.push_back({gainOfDb(lookup(ka, bb)), 0, 350});
        s.sections.push_back({gainOfDb(lookup(kd, mm) + 12), lookup(kb, mm), 0.2 * lookup(kc, mm)});
        s.sections.push_back({gainOfDb(lookup(ke, t)), 5000, 0});
        s.sections.push_back({gainOfDb(-30), 2300, 2300});
        outputDb = 6;
        break;
    }
    case 15: case 20: bandSplit(s, false, b, m, t); break;
    case 16: bandSplit(s, true, b, m, t); break;
    case 30:  // Opaline 40
        if (sw)
        {
            const double rv = 500 * k * taper(b, 0.1), rp = par(rv + 10 * k, 150 * k), rm = 250 * k * taper(m, 0.3);
            add(s, taper(t, 0.1), 200 * k, 250 * pF);
            add(s, rp * 0.55 / 115909.0859375, rv + 160 * k, 100 * nF, rp, 10 * nF);
            add(s, rm * 0.8908966 / (rm + 150 * k), 150 * k, 10 * nF);
        }
        else
            add(s, 0.5, M, 250 * pF);
        outputDb = -1;
        break;
    default:  // 9, and every id without a circuit
        add(s, 1, M, 22 * nF);
        break;
    }
    const double g = gainOfDb(outputDb);
    for (Section& sec : s.sections)
        sec.level *= g;
    return s;
}

// The response at hz of the digital sections the stack runs at sample rate fs.
inline std::complex<double> response(const Stack& s, double hz, double fs)
{
    const std::complex<double> zInv = std::polar(1.0, -2.0 * M_PI * hz / fs);
    auto pole = [fs](double f) { return std::exp(-6.283 * std::min(f, 0.49 * fs) / fs); };
    auto section = [&](const Section& sec) {
        std::complex<double> h = sec.level;
        if (sec.highPassHz > 0)
        {
            const double p = pole(sec.highPassHz);
            h *= (1 + p) / 2 * (1.0 - zInv) / (1.0 - p * zInv);
        }
        if (sec.lowPassHz > 0)
        {
            const double p = pole(sec.lowPassHz);
            h *= (1 - p) / 1.12 * (1.0 + 0.12 * zInv) / (1.0 - p * zInv);
        }
        return h;
    };
    std::complex<double> y = 0;
    if (!s.bandSplit)
    {
        for (const Section& sec : s.sections)
            y += section(sec);
        return y;
    }
    std::complex<double> rest = 1;
    for (std::size_t i = 0; i < s.sections.size(); ++i)
    {
        const std::complex<double> band = rest * section(s.sections[i]);
        y += s.bandGains[i] * band;
        rest -= band;
    }
    return y + s.bandGains[4] * rest;
}

}  // namespace tonestack_model
