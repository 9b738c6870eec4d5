// Test rig: an engine rendered offline in 128-frame device chunks, fed through
// its own command queue, plus the measurements the note and clock tests share.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace tessaphon::clock_test {

class Rig {
public:
    static constexpr double kRate = 48000.0;

    Rig() : engine_(kRate, queue_) {}

    Engine& e() { return engine_; }
    void send(const Cmd& c) { queue_.send(c); }
    void num(Key k, double v) { queue_.send(Cmd::set_num(k, v)); }
    void str(Key k, std::string_view v) { queue_.send(Cmd::set_str(k, v)); }
    void key_down(int note, float vel = 1.0f) { send(Cmd::key_down(static_cast<std::uint8_t>(note), vel)); }
    void key_up(int note) { send(Cmd::key_up(static_cast<std::uint8_t>(note))); }

    // One carrier sine: no modulator, no index envelope, dry master chain.
    void clean_sine() {
        num(Key::lvl2, 0);
        num(Key::fmEnvAmt, 0);
        num(Key::verbMix, 0);
        num(Key::choMix, 0);
        num(Key::dlyMix, 0);
        num(Key::amDepth, 0);
        num(Key::sub, 0);
        num(Key::lfoAmt, 0);
        num(Key::lfo2Amt, 0);
    }

    // Renders whole 128-frame blocks covering `seconds`; appends the left channel.
    std::vector<float> render(double seconds) {
        const auto frames = static_cast<std::size_t>(std::ceil(seconds * kRate / 128.0)) * 128;
        std::vector<float> left;
        left.reserve(frames);
        std::vector<float> buf(256);
        for (std::size_t f = 0; f < frames; f += 128) {
            engine_.process(buf, {});
            for (std::size_t i = 0; i < 128; ++i) left.push_back(buf[2 * i]);
            queue_.collect();
        }
        return left;
    }

    // Output delay of the master chain (the limiter's look-ahead), seconds.
    double latency_s() const { return static_cast<double>(engine_.limiter.lookahead()) / kRate; }

    std::size_t sounding() const {
        std::size_t n = 0;
        const double t = engine_.now();
        for (std::size_t i = 0; i < engine_.voice_count(); ++i) {
            const Voice& v = engine_.voice(i);
            n += v.start <= t && !v.released_by(t) ? 1 : 0;  // started and not yet released
        }
        return n;
    }

private:
    CmdQueue queue_;
    Engine engine_;
};

inline std::unique_ptr<Rig> make_rig() { return std::make_unique<Rig>(); }

// Frequency from rising zero crossings (linearly interpolated) in [from, to) seconds.
inline double measure_hz(const std::vector<float>& x, double from, double to, double rate = Rig::kRate) {
    const auto a = static_cast<std::size_t>(from * rate), b = std::min(x.size(), static_cast<std::size_t>(to * rate));
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double pos = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = pos;
            else ++crossings;
            last = pos;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

inline double peak_abs(const std::vector<float>& x, double from, double to, double rate = Rig::kRate) {
    double p = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i < std::min(x.size(), static_cast<std::size_t>(to * rate)); ++i)
        p = std::max(p, static_cast<double>(std::fabs(x[i])));
    return p;
}

}  // namespace tessaphon::clock_test
