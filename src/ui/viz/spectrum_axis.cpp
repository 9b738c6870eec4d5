// Frequency axis of the spectrum view: range, mapping, ticks, harmonic grid and label placement.
#include "ui/viz/spectrum_axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tessaphon::ui {
namespace {

// The smallest of 1, 2, 2.5, 5 times a power of ten that is at least x.
double nice_step(double x) {
    if (!(x > 0.0)) return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * decade >= x * (1.0 - 1e-9)) return m * decade;
    }
    return 10.0 * decade;
}

// A fitted range that spans most of the full one reads better as the full one.
SpectrumAxis or_full(SpectrumAxis fitted) {
    const SpectrumAxis full = full_axis(fitted.scale);
    const bool most = fitted.scale == AxisScale::linear
                          ? fitted.hi_hz - fitted.lo_hz > 0.8 * (full.hi_hz - full.lo_hz)
                          : std::log2(fitted.hi_hz / fitted.lo_hz) > 0.75 * std::log2(full.hi_hz / full.lo_hz);
    return most ? full : fitted;
}

SpectrumAxis fit_linear(double lo, double hi, double res) {
    double a = lo - std::max(0.15 * (hi - lo), 4.0 * res);
    double b = hi + std::max(0.15 * (hi - lo), 4.0 * res);
    // Narrower than 16 bins the live curve is one blur: no line could be told from its neighbour.
    const double min_span = 16.0 * res;
    if (b - a < min_span) {
        const double c = 0.5 * (a + b);
        a = c - 0.5 * min_span;
        b = c + 0.5 * min_span;
    }
    if (a < 0.25 * (b - a)) a = 0.0;  // close to 0 Hz: start there, so harmonics read as multiples
    const double step = nice_step((b - a) / 5.0);
    a = std::floor(a / step) * step;
    b = std::ceil(b / step) * step;
    if (b > kAxisTopHz) {
        a -= b - kAxisTopHz;
        b = kAxisTopHz;
    }
    return or_full({std::max(a, 0.0), b, AxisScale::linear});
}

SpectrumAxis fit_log(double lo, double hi) {
    lo = std::max(lo, kLogFloorHz);
    hi = std::max(hi, lo);
    const double pad = std::max(0.15 * std::log2(hi / lo), 0.25);  // octaves
    double a = std::log2(lo) - pad, b = std::log2(hi) + pad;
    if (b - a < 1.5) {
        const double c = 0.5 * (a + b);
        a = c - 0.75;
        b = c + 0.75;
    }
    // Quarter octaves, so a small change of the lines keeps the range.
    a = std::floor(a * 4.0) / 4.0;
    b = std::ceil(b * 4.0) / 4.0;
    return or_full({std::max(std::exp2(a), kLogFloorHz), std::min(std::exp2(b), kAxisTopHz), AxisScale::log});
}

void linear_ticks(const SpectrumAxis& axis, float width, float spacing, std::vector<double>& out) {
    const double count = std::clamp(static_cast<double>(width / std::max(spacing, 1.f)), 2.0, 10.0);
    const std::size_t first = out.size();
    // A round step for about `count` lines, made finer while fewer than two would stand inside.
    for (double step = nice_step((axis.hi_hz - axis.lo_hz) / count); step > 1e-3; step = nice_step(step * 0.45)) {
        out.resize(first);
        for (double f = std::ceil(axis.lo_hz / step) * step; f < axis.hi_hz - 1e-9; f += step)
            if (f > axis.lo_hz + 1e-9) out.push_back(f);
        if (out.size() - first >= 2) return;
    }
}

}  // namespace

float SpectrumAxis::x_of(double hz, float width) const noexcept {
    double t = 0.0;
    if (scale == AxisScale::linear) t = (hz - lo_hz) / (hi_hz - lo_hz);
    else t = hz <= 0.0 ? -1.0 : std::log(hz / lo_hz) / std::log(hi_hz / lo_hz);
    return static_cast<float>(t * width);
}

double SpectrumAxis::hz_at(double x, float width) const noexcept {
    const double t = x / std::max(static_cast<double>(width), 1e-6);
    if (scale == AxisScale::linear) return lo_hz + t * (hi_hz - lo_hz);
    return lo_hz * std::pow(hi_hz / lo_hz, t);
}

SpectrumAxis full_axis(AxisScale scale) noexcept {
    return scale == AxisScale::linear ? SpectrumAxis{0.0, kAxisTopHz, scale} : SpectrumAxis{kLogFloorHz, kAxisTopHz, scale};
}

SpectrumAxis fitted_axis(std::span<const double> lines_hz, AxisScale scale, double bin_hz) {
    double lo = kAxisTopHz, hi = 0.0;
    for (double f : lines_hz) {
        if (!(f > 0.0 && f < kAxisTopHz)) continue;
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    if (hi <= 0.0) return full_axis(scale);
    return scale == AxisScale::linear ? fit_linear(lo, hi, std::max(bin_hz, 1.0)) : fit_log(lo, hi);
}

std::string hz_label(double hz) {
    char buf[24];
    if (hz < 999.5) {
        std::snprintf(buf, sizeof buf, "%.0f", hz);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", hz / 1000.0);
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text + "k";
}

std::vector<AxisTick> axis_ticks(const SpectrumAxis& axis, float width, float char_w, float pad, float gap,
                                 float spacing) {
    std::vector<double> freqs;
    if (axis.scale == AxisScale::log) {
        // 1-2-5 in each decade; a narrow range takes every digit; narrower still, round linear steps.
        for (const auto& mults : {std::vector<double>{1, 2, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
            freqs.clear();
            for (double d = std::pow(10.0, std::floor(std::log10(axis.lo_hz))); d < axis.hi_hz; d *= 10.0)
                for (double m : mults)
                    if (axis.shows(m * d)) freqs.push_back(m * d);
            if (freqs.size() >= 3) break;
        }
        if (freqs.size() < 3) {
            freqs.clear();
            linear_ticks(axis, width, spacing, freqs);
        }
    } else {
        linear_ticks(axis, width, spacing, freqs);
    }
    std::vector<AxisTick> ticks;
    std::vector<LabelSpan> spans;
    for (double f : freqs) {
        AxisTick t{f, axis.x_of(f, width), hz_label(f)};
        spans.push_back({t.x + pad, t.x + pad + char_w * static_cast<float>(t.label.size())});
        ticks.push_back(std::move(t));
    }
    std::vector<bool> keep;
    place_labels(spans, width, gap, keep);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (!keep[i]) ticks[i].label.clear();
    return ticks;
}

std::vector<HarmonicLine> harmonic_lines(const SpectrumAxis& axis, double f0, float width, float label_every) {
    std::vector<HarmonicLine> out;
    if (!(f0 > 0.0) || width <= 0.f) return out;
    static constexpr std::array<int, 6> kStrides = {1, 2, 5, 10, 20, 50};
    int stride = kStrides.back();
    if (axis.scale == AxisScale::linear) {
        const double px = f0 / (axis.hi_hz - axis.lo_hz) * width;  // pixels between neighbours
        if (px < 3.0) return out;                                  // a grey wash, not a grid
        for (int s : kStrides) {
            if (px * s >= label_every) {
                stride = s;
                break;
            }
        }
    }
    float last_line = -1e9f, last_label = -1e9f;
    for (int k = std::max(1, static_cast<int>(std::ceil(axis.lo_hz / f0))); k * f0 < axis.hi_hz && k <= 400; ++k) {
        if (!axis.shows(k * f0)) continue;
        const float x = axis.x_of(k * f0, width);
        if (x - last_line < 3.f) break;  // log scale: the lines crowd from here up
        last_line = x;
        // Log scale: the first ten, then the tens, where room allows.
        const bool candidate = axis.scale == AxisScale::linear ? (k == 1 || k % stride == 0) : (k <= 10 || k % 10 == 0);
        const bool labelled = candidate && x - last_label >= label_every;
        if (labelled) last_label = x;
        out.push_back({k, x, labelled});
    }
    return out;
}

std::string harmonic_label(int k) { return std::to_string(k) + "f"; }

void place_labels(std::span<const LabelSpan> spans, float limit, float gap, std::vector<bool>& keep) {
    keep.assign(spans.size(), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const LabelSpan& s = spans[i];
        if (s.x0 < 0.f || s.x1 > limit) continue;
        bool clear = true;
        for (std::size_t j = 0; j < i && clear; ++j)
            if (keep[j]) clear = s.x1 + gap <= spans[j].x0 || spans[j].x1 + gap <= s.x0;
        keep[i] = clear;
    }
}

}  // namespace tessaphon::ui
