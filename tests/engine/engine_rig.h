// Shared helpers for engine tests: a fresh engine with its queue and a few measurements.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/engine.h"

namespace tessaphon::test {

struct EngineRig {
    static constexpr double kRate = 48000.0;
    CmdQueue queue;
    std::unique_ptr<Engine> engine;

    explicit EngineRig(AudioTaps* taps = nullptr) : engine(std::make_unique<Engine>(kRate, queue, taps)) {
        engine->offline_rebuilds = true;  // reverb rebuilds land in the block that asks, repeatably
    }

    void send(Cmd c) {
        if (!queue.push(c)) std::abort();  // 1024 slots: a test never fills them
    }

    // Interleaved output of `frames` frames rendered in calls of `chunk` frames.
    std::vector<float> render(std::size_t frames, std::size_t chunk = 128) {
        std::vector<float> out(2 * frames);
        for (std::size_t done = 0; done < frames; done += chunk) {
            const std::size_t n = std::min(chunk, frames - done);
            engine->process(std::span<float>(out).subspan(2 * done, 2 * n), {});
        }
        queue.collect();
        return out;
    }
    double now() const { return engine->now(); }
};

inline double rms(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

inline std::vector<float> left_channel(std::span<const float> interleaved) {
    std::vector<float> l(interleaved.size() / 2);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = interleaved[2 * i];
    return l;
}

// Magnitude of the DFT of x at frequency f (Hz), normalised so a unit sine reads 0.5.
inline double tone_level(std::span<const float> x, double f, double rate) {
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * f / rate;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(x.size()));
        re += x[i] * hann * std::cos(w * static_cast<double>(i));
        im -= x[i] * hann * std::sin(w * static_cast<double>(i));
    }
    return std::sqrt(re * re + im * im) / (static_cast<double>(x.size()) * 0.5);
}

}  // namespace tessaphon::test
