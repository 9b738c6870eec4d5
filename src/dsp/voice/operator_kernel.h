// The per-sample operator loop of a voice, with the unison copies innermost so
// their independent phase chains overlap (and vectorise) instead of waiting
// on each other. Internal to the voice.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/operator_types.h"
#include "dsp/voice/wave.h"

namespace tessaphon::voice_detail {

// The sign is dropped because modulation can make the phase run backwards: a step of -0.7 cycles
// gives 0.5, and a step of 0 gives 0.00001.
inline double clamp_width(double x) noexcept {
    return std::min(std::max(std::fabs(x), 0.00001), 0.5);
}

// Renders n frames of N copies, adding each copy's carrier sum times its pan
// gains into sum_l / sum_r.
template <std::size_t N>
void render_operators(const OpStep* steps, std::size_t step_count, std::size_t loops, const OperatorLanes& lanes,
                      const LoopTone& tone, CopyState st, double dt, std::size_t n, double* sum_l,
                      double* sum_r) noexcept {
    // Transposed to [operator][copy] so the innermost loops run over copies.
    double ph[7][N], pm[7][N], out[7][N], dc[7][N], fo[kLoops][N], fp[kLoops][N], lp[kLoops][N], dm[N], gl[N], gr[N];
    for (std::size_t k = 0; k < N; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            ph[e][k] = (*st.phase)[k][e];
            pm[e][k] = (*st.prev_mod)[k][e];
            dc[e][k] = (*st.dc)[k][e];
            // Not part of the carried state, so a source must be evaluated earlier in the step
            // list. Otherwise its reader would get 0 on the first frame and the previous frame's
            // value after that.
            out[e][k] = 0.0;
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            fo[j][k] = (*st.fb_out)[k][j];
            fp[j][k] = (*st.fb_prev)[k][j];
            lp[j][k] = (*st.fb_smoothed)[k][j];
        }
        dm[k] = (*st.det_mul)[k];
        gl[k] = (*st.pan_l)[k];
        gr[k] = (*st.pan_r)[k];
    }

    // Frames stay outermost because each one needs the feedback, phase and DC state left by the
    // one before.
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
                    const double smooth = lanes.fb_smooth[j][i];
                    for (std::size_t k = 0; k < N; ++k) {
                        // A sum of the tail's last two outputs, not their mean: a steady 0.5 feeds
                        // back 1.0 before the gain.
                        const double fed = fo[j][k] + fp[j][k];
                        // One-pole low-pass: with a pole of 0.9, a stored 0 and fed = 1, low
                        // becomes 0.1.
                        const double low = fed + tone.smooth_pole * (lp[j][k] - fed);
                        // smooth crossfades from the raw feedback (0) to the low-passed one (1).
                        // The filter state below advances even at 0, so it is current when smooth
                        // rises.
                        m[k] += smooth == 0.0 ? g * fed : g * (fed + smooth * (low - fed));
                        lp[j][k] = low;
                    }
                }
            }
            double inc[N], w[N];
            for (std::size_t k = 0; k < N; ++k) {
                // An offset can push the frequency below zero, as 100 Hz with -150 Hz does; the
                // increment is then 0 and the phase holds still.
                const double hz = fr * dm[k] + step.offset_hz;
                inc[k] = dt * std::max(hz, 0.0);
            }
            if (step.wave == kWaveSine) {
                for (std::size_t k = 0; k < N; ++k) w[k] = sin_cycles(ph[e][k] + m[k]);  // periodic: no frac
            } else {
                for (std::size_t k = 0; k < N; ++k)
                    w[k] = wave_value(step.wave, frac(ph[e][k] + m[k]), clamp_width(inc[k] + m[k] - pm[e][k]));
            }
            // Must follow the width calculation, which needs the previous frame's modulation. Sine
            // steps store it too, so the carried value stays current whatever the wave.
            for (std::size_t k = 0; k < N; ++k) pm[e][k] = m[k];
            if (step.carrier) {
                const double g = lanes.carrier_gain[e][i];
                if (tone.dc_mask & (1u << e)) {
                    for (std::size_t k = 0; k < N; ++k) {
                        // Subtracts a running estimate of the offset, which then moves by dc_coeff
                        // of the remainder. Only the carrier sum gets the corrected value;
                        // modulation and feedback use the raw w.
                        const double y = w[k] - dc[e][k];
                        dc[e][k] += tone.dc_coeff * y;
                        sum[k] += g * y;
                    }
                } else {
                    for (std::size_t k = 0; k < N; ++k) sum[k] += g * w[k];
                }
            }
            if (step.modulator) {
                const double g = lanes.mod_gain[e][i];
                for (std::size_t k = 0; k < N; ++k) out[e][k] = w[k] * g;
            }
            if (step.tail_mask) {
                for (std::size_t j = 0; j < loops; ++j) {
                    if (!(step.tail_mask & (1u << j))) continue;
                    for (std::size_t k = 0; k < N; ++k) {
                        // The older output must be shifted before it is overwritten. An operator
                        // that is both head and tail has already read its feedback above, so it
                        // hears its two preceding frames.
                        fp[j][k] = fo[j][k];
                        // Tiny values become exactly 0 so a decaying loop does not linger in
                        // denormals, and the ±4 limit bounds what recirculates.
                        fo[j][k] = std::fabs(w[k]) < 1e-18 ? 0.0 : std::min(std::max(w[k], -4.0), 4.0);
                    }
                }
            }
            // Advanced after use, so the first frame plays the stored phase. Modulation is left
            // out: it shifts the phase for one frame and does not accumulate.
            for (std::size_t k = 0; k < N; ++k) ph[e][k] = frac(ph[e][k] + inc[k]);
        }
        // Adds to what the buffers already hold, so the caller must initialise them.
        double l = sum_l[i], r = sum_r[i];
        for (std::size_t k = 0; k < N; ++k) {
            l += sum[k] * gl[k];
            r += sum[k] * gr[k];
        }
        sum_l[i] = l;
        sum_r[i] = r;
    }

    // Written back through the pointers in st so the next chunk continues seamlessly; with n = 0
    // the state returns unchanged.
    for (std::size_t k = 0; k < N; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            (*st.phase)[k][e] = ph[e][k];
            (*st.prev_mod)[k][e] = pm[e][k];
            (*st.dc)[k][e] = dc[e][k];
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            (*st.fb_out)[k][j] = fo[j][k];
            (*st.fb_prev)[k][j] = fp[j][k];
            (*st.fb_smoothed)[k][j] = lp[j][k];
        }
    }
}

}  // namespace tessaphon::voice_detail
