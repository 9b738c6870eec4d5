// Offline pitch measurement for tuning and expression tests: a pure-sine patch and a frequency
// read from interpolated zero crossings (a pure tone over 0.15 s reads within 0.01 cent).
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon::test {

// One sine carrier: no modulators (mode "am" with no AM depth), no unison, effects dry, quick release.
inline P sine_patch() {
    P p = P::init();
    p.set_str(Key::mode, "am");
    p.set_num(Key::amDepth, 0.0);
    p.set_num(Key::uni, 1.0);
    p.set_num(Key::sub, 0.0);
    p.set_num(Key::verbMix, 0.0);
    p.set_num(Key::choMix, 0.0);
    p.set_num(Key::dlyMix, 0.0);
    p.set_num(Key::glide, 0.0);
    p.set_num(Key::rel, 0.01);
    p.set_num(Key::cutoff, 18000.0);
    return p;
}

// Frequency (Hz) of the tone in x[from, to) of the left channel of an interleaved render, from
// the first and last rising zero crossings; 0 when fewer than two.
inline double measure_hz(std::span<const float> interleaved, double rate, std::size_t from, std::size_t to) {
    double first = -1.0, last = -1.0;
    std::size_t count = 0;
    for (std::size_t i = from + 1; i < to && 2 * i < interleaved.size(); ++i) {
        const double a = interleaved[2 * (i - 1)], b = interleaved[2 * i];
        if (a < 0.0 && b >= 0.0) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return static_cast<double>(count - 1) * rate / (last - first);
}

inline double cents_between(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

}  // namespace tessaphon::test
