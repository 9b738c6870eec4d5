// The per-sample operator loop of a voice, with the unison copies innermost so
// their independent phase chains overlap (and vectorise) instead of waiting
// on each other. Internal to the voice.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/wave.h"

namespace tessaphon::voice_detail {

inline constexpr std::size_t kChunk = 128;  // frames per inner pass
inline constexpr std::size_t kLoops = 4;

// One operator of the evaluation order, resolved once per block.
struct OpStep {
    std::uint8_t op = 0;
    std::uint8_t wave = kWaveSine;
    bool carrier = false;
    bool modulator = false;
    double offset_hz = 0.0;  // fm_offset for non-carriers
    std::uint8_t src_count = 0;
    std::array<std::uint8_t, 6> src{};
    std::uint8_t head_mask = 0;  // loops whose feedback enters here
    std::uint8_t tail_mask = 0;  // loops fed from this output
};

// Per-frame, per-operator values shared by all copies (one index computation).
struct OperatorLanes {
    std::array<std::array<double, kChunk>, 7> freq_ratio;    // Hz: f * ratio
    std::array<std::array<double, kChunk>, 7> carrier_gain;  // level / 100
    std::array<std::array<double, kChunk>, 7> mod_gain;      // (level^2 0.0013 + I weight) / 2pi
    std::array<std::array<double, kChunk>, kLoops> fb_gain;  // fb * 0.5 / 2pi
};

// Copy state, [copy][operator] / [copy][loop] as the voice stores it.
struct CopyState {
    std::array<std::array<double, 7>, 7>* phase;
    std::array<std::array<double, 7>, 7>* prev_mod;
    std::array<std::array<double, kLoops>, 7>* fb_out;
    std::array<std::array<double, kLoops>, 7>* fb_prev;
    const std::array<double, 7>* det_mul;
    const std::array<double, 7>* pan_l;
    const std::array<double, 7>* pan_r;
};

inline double clamp_width(double x) noexcept {
    return std::min(std::max(std::fabs(x), 0.00001), 0.5);
}

// Renders n frames of N copies, adding each copy's carrier sum times its pan
// gains into sum_l / sum_r.
template <std::size_t N>
void render_operators(const OpStep* steps, std::size_t step_count, std::size_t loops, const OperatorLanes& lanes,
                      CopyState st, double dt, std::size_t n, double* sum_l, double* sum_r) noexcept {
    // Transposed to [operator][copy] so the innermost loops run over copies.
    double ph[7][N], pm[7][N], out[7][N], fo[kLoops][N], fp[kLoops][N], dm[N], gl[N], gr[N];
    for (std::size_t k = 0; k < N; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            ph[e][k] = (*st.phase)[k][e];
            pm[e][k] = (*st.prev_mod)[k][e];
            out[e][k] = 0.0;
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            fo[j][k] = (*st.fb_out)[k][j];
            fp[j][k] = (*st.fb_prev)[k][j];
        }
        dm[k] = (*st.det_mul)[k];
        gl[k] = (*st.pan_l)[k];
        gr[k] = (*st.pan_r)[k];
    }

    for (std::size_t i = 0; i < n; ++i) {
        double sum[N] = {};
        for (std::size_t s = 0; s < step_count; ++s) {
            const OpStep& step = steps[s];
            const std::size_t e = step.op;
            const double fr = lanes.freq_ratio[e][i];
            double m[N] = {};
            for (std::uint8_t q = 0; q < step.src_count; ++q) {
                const double* src = out[step.src[q]];
                for (std::size_t k = 0; k < N; ++k) m[k] += src[k];
            }
            if (step.head_mask) {
                for (std::size_t j = 0; j < loops; ++j) {
                    if (!(step.head_mask & (1u << j))) continue;
                    const double g = lanes.fb_gain[j][i];
                    for (std::size_t k = 0; k < N; ++k) m[k] += g * (fo[j][k] + fp[j][k]);
                }
            }
            double inc[N], w[N];
            for (std::size_t k = 0; k < N; ++k) {
                const double hz = fr * dm[k] + step.offset_hz;
                inc[k] = dt * std::max(hz, 0.0);
            }
            if (step.wave == kWaveSine) {
                for (std::size_t k = 0; k < N; ++k) w[k] = sin_cycles(ph[e][k] + m[k]);  // periodic: no frac
            } else {
                for (std::size_t k = 0; k < N; ++k)
                    w[k] = wave_value(step.wave, frac(ph[e][k] + m[k]), clamp_width(inc[k] + m[k] - pm[e][k]));
            }
            for (std::size_t k = 0; k < N; ++k) pm[e][k] = m[k];
            if (step.carrier) {
                const double g = lanes.carrier_gain[e][i];
                for (std::size_t k = 0; k < N; ++k) sum[k] += g * w[k];
            }
            if (step.modulator) {
                const double g = lanes.mod_gain[e][i];
                for (std::size_t k = 0; k < N; ++k) out[e][k] = w[k] * g;
            }
            if (step.tail_mask) {
                for (std::size_t j = 0; j < loops; ++j) {
                    if (!(step.tail_mask & (1u << j))) continue;
                    for (std::size_t k = 0; k < N; ++k) {
                        fp[j][k] = fo[j][k];
                        fo[j][k] = std::fabs(w[k]) < 1e-18 ? 0.0 : std::min(std::max(w[k], -4.0), 4.0);
                    }
                }
            }
            for (std::size_t k = 0; k < N; ++k) ph[e][k] = frac(ph[e][k] + inc[k]);
        }
        double l = sum_l[i], r = sum_r[i];
        for (std::size_t k = 0; k < N; ++k) {
            l += sum[k] * gl[k];
            r += sum[k] * gr[k];
        }
        sum_l[i] = l;
        sum_r[i] = r;
    }

    for (std::size_t k = 0; k < N; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            (*st.phase)[k][e] = ph[e][k];
            (*st.prev_mod)[k][e] = pm[e][k];
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            (*st.fb_out)[k][j] = fo[j][k];
            (*st.fb_prev)[k][j] = fp[j][k];
        }
    }
}

}  // namespace tessaphon::voice_detail
