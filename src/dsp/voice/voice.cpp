// Voice creation and block rendering: operators per unison copy, then sub, AM, filter and amplitude.
#include "dsp/voice/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "dsp/voice/operator_chunk.h"
#include "dsp/voice/operator_kernel.h"
#include "dsp/voice/operator_stages.h"
#include "dsp/voice/simd_level.h"
#include "dsp/voice/voice_finish.h"
#include "dsp/voice/voice_tables.h"
#include "params/param_block.h"

namespace tessaphon {
namespace {

using voice_detail::kChunk;
using voice_detail::OpStep;
constexpr double kInvTwoPi = 1.0 / (2.0 * std::numbers::pi);

// Feedback loops feed the average of their last two outputs; past a depth of 60 (1.92 rad) that
// recurrence rings at a third of the sample rate. From there to 2.4 rad (depth 75) the loop's
// input moves over to a low-passed copy with a fixed corner, so deep loops stay stable and sound
// alike at every rate. Loop carriers lose the offset the loop's delay gives them.
constexpr double kFbStableDepth = 1.92;
constexpr double kFbSmoothedDepth = 2.4;
constexpr double kFbSmoothHz = 3000.0;
constexpr double kLoopDcHz = 5.0;

// Clamp that maps NaN to the lower bound, so a bad value can never reach a
// phase accumulator.
inline double clampd(double x, double lo, double hi) noexcept {
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Oscillators play "sh" and unknown codes as sine.
inline std::uint8_t osc_wave(std::uint8_t code) noexcept {
    return code <= kWaveSaw ? code : kWaveSine;
}

std::uint64_t splitmix64(std::uint64_t& state) noexcept {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

struct Voice::BlockPlan {
    std::array<OpStep, 6> steps{};  // evaluation order
    std::size_t step_count = 0;
    voice_detail::StagedSteps staged{};  // the same steps in stage order, for the chunk kernel
    bool centred = true;                 // every copy panned to the centre: left and right alike
    std::array<double, 7> weight{};
    std::uint8_t loops = 0;
    unsigned copies = 1;
    double sub = 0.0;
    std::size_t frames = 1;  // of the whole block: the expression ramps across it
};

struct Voice::Lanes {
    std::array<const float*, 5> data{};
    std::array<std::size_t, 5> size{};
    std::array<float, 5> constant{};

    float at(int lane, std::size_t i) const noexcept {
        if (size[lane] < 2) return constant[lane];
        return data[lane][std::min(i, size[lane] - 1)];
    }

    // out[i] = at(lane, first + i) for i < n, without a branch per frame in the usual cases.
    void values(int lane, std::size_t first, std::size_t n, double* out) const noexcept {
        if (size[lane] < 2) {
            std::fill_n(out, n, static_cast<double>(constant[lane]));
            return;
        }
        const float* d = data[lane];
        if (first + n <= size[lane]) {
            for (std::size_t i = 0; i < n; ++i) out[i] = d[first + i];
            return;
        }
        for (std::size_t i = 0; i < n; ++i) out[i] = at(lane, first + i);
    }

    // The lane as a control-kernel input: its values (through `room`), or held when it is one value.
    voice_detail::ControlInput input(int lane, std::size_t first, std::size_t n, double* room) const noexcept {
        voice_detail::ControlInput in;
        if (size[lane] < 2) {
            in.held = constant[lane];
        } else {
            values(lane, first, n, room);
            in.values = room;
        }
        return in;
    }
};

struct Voice::Chunk {
    std::array<double, kChunk> f;      // Hz after pitch
    std::array<double, kChunk> index;  // radians added to every modulator
    std::array<double, kChunk> am_step;       // cycles per frame of the AM oscillator
    std::array<double, kChunk + 1> am_cycles;  // its travel before each frame
    voice_detail::OperatorLanes ops;
    std::array<double, kChunk> sum_l;
    std::array<double, kChunk> sum_r;
    std::array<double, kChunk + 1> base_cycles;  // phase travel of f before each frame
    std::array<double, 7> flat_ratio;             // per operator, 0 when its ratio moves
    voice_detail::LoopTone tone;
};

// The operator values of a chunk are read before the control kernel runs: held ones (the usual
// case) become rows the kernel writes alongside the fundamental and index; moving ones are kept
// here and filled once those are known (a parameter is read only once per chunk).
struct Voice::OperatorValues {
    static constexpr std::size_t kLevel = 6, kLoop = 12;   // slots: ratio e - 1, level 6 + e - 1, loop 12 + j
    std::array<std::array<double, kChunk>, 16> moving;
    std::array<bool, 16> held{};
    bool any_feedback = false;
    bool negative_offset = false;  // some step has a negative offset: held ratios wait for the fundamental
};

Voice::Voice(double sample_rate) {
    VoiceConfig config;
    config.sr = sample_rate;
    init(config);
}

Voice::Voice(const VoiceConfig& config) : Voice(config.sr) { init(config); }

void Voice::init(const VoiceConfig& c) noexcept {
    sr = c.sr > 0.0 && std::isfinite(c.sr) ? c.sr : 48000.0;
    dt = 1.0 / sr;
    start = c.start;
    tag = c.tag;
    graph = c.graph;

    const bool glides = c.glide > 0.001 && std::fabs(c.glide_from - c.freq) > 0.01;
    const double f0 = glides ? c.glide_from : c.freq;
    freq.reset(f0);
    freq.set_value_at(f0, start);
    if (glides) freq.linear_ramp_to(c.freq, start + c.glide);

    auto start_at = [this](Param& p, double v) noexcept {
        p.reset(v);
        p.set_value_at(v, start);
    };
    pitch.reset(0.0);
    amp.reset(0.0001);
    index_env.reset(0.0);
    lfo_idx1.reset(0.0);
    lfo_idx2.reset(0.0);
    flt_env1.reset(0.0);
    flt_env2.reset(0.0);
    am_rate.reset(440.0);
    am_offset.reset(1.0);
    am_depth.reset(1.0);
    for (std::size_t e = 0; e < kOps; ++e) {
        start_at(ratio[e], c.ratio[e]);
        start_at(level[e], c.level[e]);
    }
    for (std::size_t j = 0; j < kMaxLoops; ++j) start_at(fb[j], c.loop_depth[j]);
    start_at(fm_offset, c.fm_offset);
    start_at(det, c.det);
    start_at(width, c.width);
    start_at(sub, c.sub);
    cutoff1.reset(12000.0);
    q1.reset(0.8);
    cutoff2.reset(12000.0);
    q2.reset(-5.3);
    expr.reset();

    for (auto& f : filter) f = Svf(sr, BiquadKind::lowpass);
    flt_mode = kFltLowpass;
    stage2_quiet_ = 2;  // fresh filters hold no history
    filters_twin_ = true;
    kt_cents = 0.0;
    flt_sus_target = 0.0;

    // Same start time and pitch, same phases: renders are repeatable.
    std::uint64_t state = std::bit_cast<std::uint64_t>(c.start) ^
                          std::rotl(std::bit_cast<std::uint64_t>(c.freq), 17) ^ 0x9e3779b97f4a7c15ULL;
    for (auto& row : phase) row.fill(0.0);
    for (std::size_t k = 1; k < kMaxUnison; ++k)
        for (std::size_t e = 1; e <= kOps; ++e)
            phase[k][e] = static_cast<double>(splitmix64(state) >> 11) * 0x1.0p-53;
    for (auto& row : prev_mod) row.fill(0.0);
    for (auto& row : fb_out) row.fill(0.0);
    for (auto& row : fb_prev) row.fill(0.0);
    for (auto& row : fb_smoothed) row.fill(0.0);
    for (auto& row : loop_dc) row.fill(0.0);
    fb_smooth_pole_ = std::exp(-2.0 * std::numbers::pi * kFbSmoothHz / sr);
    loop_dc_coeff_ = 1.0 - std::exp(-2.0 * std::numbers::pi * kLoopDcHz / sr);
    det_mul.fill(1.0);
    pan_l.fill(0.0);
    pan_r.fill(0.0);
    unison_for_ = UnisonInputs{};
    designed_for_ = DesignInputs{};
    sub_phase = 0.0;
    am_phase = 0.0;
    am_from = start;
    release_end = std::numeric_limits<double>::infinity();
    last_amp = 0.0001;
    clock = start;
    note = c.freq > 0.0 ? static_cast<float>(12.0 * std::log2(c.freq / 440.0) + 69.0) : 0.0f;
    release_at = std::numeric_limits<double>::infinity();
    unison = static_cast<std::uint8_t>(std::clamp<unsigned>(c.unison, 1u, 7u));
    carrier_wave = c.carrier_wave;
    fm_wave = c.fm_wave;
    am_wave = kWaveSine;
}

void Voice::plan_block(BlockPlan& plan, double t0, double mod_a0) noexcept {
    std::array<double, 7> levels{};
    for (std::size_t e = 1; e <= kOps; ++e)
        if (graph.is_active[e]) levels[e] = clampd(level[e - 1].value_at(t0), 0.0, 100.0);
    const IndexWeights iw = index_weights(graph, levels);
    plan.weight = iw.weight;

    plan.copies = std::clamp<unsigned>(unison, 1u, 7u);
    const UnisonInputs ui{plan.copies, clampd(det.value_at(t0), 0.0, 60.0), clampd(width.value_at(t0), 0.0, 1.0),
                          iw.carrier_power};
    if (!(ui == unison_for_)) {
        const UnisonGains ug = unison_gains(ui.copies, ui.det, ui.width, ui.power);
        det_mul = ug.det_mul;
        pan_l = ug.pan_l;
        pan_r = ug.pan_r;
        unison_for_ = ui;
    }
    plan.centred = true;
    for (unsigned k = 0; k < plan.copies; ++k) plan.centred &= pan_l[k] == pan_r[k];
    filters_twin_ &= plan.centred;

    const double off = clampd(fm_offset.value_at(t0), -25.0, 25.0);
    plan.sub = clampd(sub.value_at(t0), 0.0, 1.0);
    plan.loops = std::min<std::uint8_t>(graph.loop_count, kMaxLoops);

    // Walk the evaluation order once; anything malformed (operator numbers
    // outside 1..6, repeats) is skipped rather than trusted.
    plan.step_count = 0;
    std::array<bool, 7> seen{};
    for (std::uint8_t e : graph.eval_order) {
        if (e < 1 || e > 6 || seen[e] || !graph.is_active[e]) continue;
        seen[e] = true;
        OpStep& s = plan.steps[plan.step_count++];
        s = OpStep{};
        s.op = e;
        s.carrier = graph.is_carrier[e];
        s.modulator = graph.is_modulator[e];
        s.wave = osc_wave(s.carrier ? carrier_wave : fm_wave);
        s.offset_hz = s.carrier ? 0.0 : off;
        const std::uint8_t count = std::min<std::uint8_t>(graph.mod_count[e], 6);
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint8_t src = graph.mod_src[e][i];
            if (src >= 1 && src <= 6) s.src[s.src_count++] = src;
        }
        for (std::uint8_t j = 0; j < plan.loops; ++j) {
            if (graph.loop_head[j] == e) s.head_mask |= static_cast<std::uint8_t>(1u << j);
            if (graph.loop_tail[j] == e) s.tail_mask |= static_cast<std::uint8_t>(1u << j);
        }
    }

    auto same = [](const OpStep& a, const OpStep& b) noexcept {
        return a.op == b.op && a.wave == b.wave && a.carrier == b.carrier && a.modulator == b.modulator &&
               std::bit_cast<std::uint64_t>(a.offset_hz) == std::bit_cast<std::uint64_t>(b.offset_hz) &&
               a.src_count == b.src_count && a.src == b.src && a.head_mask == b.head_mask &&
               a.tail_mask == b.tail_mask;
    };
    bool cached = staged_count_ == plan.step_count;
    for (std::size_t i = 0; cached && i < plan.step_count; ++i) cached = same(staged_from_[i], plan.steps[i]);
    if (!cached) {
        staged_ = voice_detail::stage_steps(plan.steps.data(), plan.step_count);
        staged_from_ = plan.steps;
        staged_count_ = plan.step_count;
    }
    plan.staged = staged_;

    const BiquadKind stage1 = flt_mode == kFltBandpass   ? BiquadKind::bandpass
                              : flt_mode == kFltHighpass ? BiquadKind::highpass
                                                         : BiquadKind::lowpass;
    DesignInputs di;
    di.kind = static_cast<std::uint8_t>(stage1);
    di.two_stages = flt_mode == kFltLp24;
    di.c1 = cutoff1.value_at(t0) * std::exp2((mod_a0 + flt_env1.value_at(t0)) / 1200.0);
    di.r1 = q1.value_at(t0);
    di.c2 = cutoff2.value_at(t0) * std::exp2((mod_a0 + flt_env2.value_at(t0)) / 1200.0);
    di.r2 = q2.value_at(t0);
    if (di == designed_for_) return;
    // Both channels of a stage share one design.
    filter[0].set(stage1, di.c1, di.r1);
    filter[1].copy_coefficients(filter[0]);
    filter[2].set(BiquadKind::lowpass, di.c2, di.r2);
    filter[3].copy_coefficients(filter[2]);
    voice_detail::design_filter_block(filter[0], design1_);
    if (di.two_stages) voice_detail::design_filter_block(filter[2], design2_);
    designed_for_ = di;
}

void Voice::render(std::span<float> left, std::span<float> right, std::span<const float> lfo1,
                   std::span<const float> lfo2, std::span<const float> pitch_lane, std::span<const float> mod_a,
                   std::span<const float> mod_b, double t0) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    Lanes lanes;
    const std::array<std::span<const float>, 5> spans{lfo1, lfo2, pitch_lane, mod_a, mod_b};
    for (int l = 0; l < 5; ++l) {
        lanes.data[l] = spans[l].data();
        lanes.size[l] = spans[l].size();
        lanes.constant[l] = spans[l].empty() ? 0.0f : spans[l][0];
    }
    if (frames == 0) {
        clock = t0;
        return;
    }
    expr.advance(static_cast<double>(frames) * dt);
    BlockPlan plan;
    plan.frames = frames;
    plan_block(plan, t0, lanes.at(3, 0) + expr.to[VoiceExpression::kCutoffCents]);
    for (std::size_t first = 0; first < frames; first += kChunk) {
        const std::size_t n = std::min(kChunk, frames - first);
        render_chunk(plan, lanes, left.data(), right.data(), first, n, t0);
    }
    // A filter state that turned non-finite would keep the voice (and everything after it)
    // silent or screaming for good: start it afresh.
    for (auto& f : filter)
        if (!f.state_finite()) [[unlikely]] f.clear();
    clock = t0 + static_cast<double>(frames) * dt;
}

void Voice::render_chunk(const BlockPlan& plan, const Lanes& lanes, float* left, float* right, std::size_t first,
                         std::size_t n, double t0) noexcept {
    Chunk chunk;
    std::array<double, kChunk> base;
    std::array<double, kChunk> cents;
    std::array<double, kChunk> lane;
    std::array<double, kChunk> env;
    std::array<double, kChunk> g1;
    std::array<double, kChunk> g2;
    std::array<double, kChunk> lfo1;
    std::array<double, kChunk> lfo2;
    auto param_input = [&](Param& p, double* room) noexcept {
        voice_detail::ControlInput in;
        if (read_param(p, t0, dt, first, n, room))
            in.held = room[0];
        else
            in.values = room;
        return in;
    };
    voice_detail::ControlJob job;
    job.n = n;
    job.dt = dt;
    job.base = param_input(freq, base.data());
    job.cents = param_input(pitch, cents.data());
    job.lane = lanes.input(2, first, n, lane.data());
    // Index modulation: envelope plus the two LFO lanes through their gains (a lane through a
    // gain held at 0 adds nothing and is not read).
    job.env = param_input(index_env, env.data());
    // Per-note expression adds to the pitch offset and the index envelope: held when settled.
    auto add_expression = [&](voice_detail::ControlInput& in, double* room, VoiceExpression::Lane l) noexcept {
        if (expr.idle(l)) return;
        if (expr.flat(l) && !in.values) {
            in.held += expr.to[l];
            return;
        }
        if (!in.values) std::fill_n(room, n, in.held);
        for (std::size_t i = 0; i < n; ++i) room[i] += expr.at(l, first + i, plan.frames);
        in.values = room;
    };
    add_expression(job.cents, cents.data(), VoiceExpression::kPitchCents);
    add_expression(job.env, env.data(), VoiceExpression::kIndex);
    job.gain1 = param_input(lfo_idx1, g1.data());
    job.gain2 = param_input(lfo_idx2, g2.data());
    auto silent = [](const voice_detail::ControlInput& in) noexcept { return !in.values && in.held == 0.0; };
    if (!silent(job.gain1)) job.lfo1 = lanes.input(0, first, n, lfo1.data());
    if (!silent(job.gain2)) job.lfo2 = lanes.input(1, first, n, lfo2.data());
    job.f = chunk.f.data();
    std::array<double, kChunk> rate;
    job.am_rate = param_input(am_rate, rate.data());
    job.am_limit = sr * 0.5;
    job.am_step = chunk.am_step.data();
    job.am_cycles = chunk.am_cycles.data();
    job.cycles = chunk.base_cycles.data();
    job.index = chunk.index.data();
    OperatorValues values;
    read_operators(plan, chunk, values, job, first, n, t0);
    voice_detail::control_kernel()(job);

    fill_operators(plan, chunk, values, n);
    std::fill_n(chunk.sum_l.begin(), n, 0.0);
    std::fill_n(chunk.sum_r.begin(), n, 0.0);
    render_copies(plan, chunk, n);
    finish_frames(plan, lanes, chunk, left, right, first, n, t0);
}

void Voice::read_operators(const BlockPlan& plan, Chunk& chunk, OperatorValues& values,
                           voice_detail::ControlJob& job, std::size_t first, std::size_t n, double t0) noexcept {
    auto row = [&job](double* out, double offset, double slope, bool of_frequency) noexcept {
        job.rows[job.row_count++] = {out, offset, slope, of_frequency};
    };
    chunk.flat_ratio.fill(0.0);
    // Closed-form phases need inc = dt (f r dm + offset) to stay unclamped at 0; only a negative
    // offset can clamp, and then held ratios wait for the chunk's lowest frequency.
    values.negative_offset = false;
    for (std::size_t s = 0; s < plan.step_count; ++s) values.negative_offset |= plan.steps[s].offset_hz < 0.0;
    for (std::size_t s = 0; s < plan.step_count; ++s) {
        const OpStep& step = plan.steps[s];
        const std::size_t e = step.op;
        double* ratio_values = values.moving[e - 1].data();
        values.held[e - 1] = read_param(ratio[e - 1], t0, dt, first, n, ratio_values);
        if (values.held[e - 1] && !values.negative_offset) {
            const double r = clampd(ratio_values[0], 0.05, 16.0);
            if (plan.staged.chunked && !(plan.staged.serial_mask & (1u << e)))
                chunk.flat_ratio[e] = r;  // the chunk kernel reads the phase from base_cycles
            else
                row(chunk.ops.freq_ratio[e].data(), 0.0, r, true);
        }
        // Kernels read carrier gains of carriers and modulation gains of modulators only.
        double* level_values = values.moving[OperatorValues::kLevel + e - 1].data();
        values.held[OperatorValues::kLevel + e - 1] = read_param(level[e - 1], t0, dt, first, n, level_values);
        if (values.held[OperatorValues::kLevel + e - 1]) {
            const double l = clampd(level_values[0], 0.0, 100.0);
            if (step.carrier) row(chunk.ops.carrier_gain[e].data(), l * 0.01, 0.0, false);
            if (step.modulator)
                row(chunk.ops.mod_gain[e].data(), l * l * 0.0013 * kInvTwoPi, plan.weight[e] * kInvTwoPi, false);
        }
    }
    values.any_feedback = false;
    for (std::size_t j = 0; j < plan.loops; ++j) {
        double* fb_values = values.moving[OperatorValues::kLoop + j].data();
        values.held[OperatorValues::kLoop + j] = read_param(fb[j], t0, dt, first, n, fb_values);
        if (!values.held[OperatorValues::kLoop + j]) continue;
        // The loop feeds the average of its last two outputs, in cycles.
        const double depth = clampd(fb_values[0], 0.0, 3.5);
        row(chunk.ops.fb_gain[j].data(), depth * 0.5 * kInvTwoPi, 0.0, false);
        row(chunk.ops.fb_smooth[j].data(),
            clampd((depth - kFbStableDepth) / (kFbSmoothedDepth - kFbStableDepth), 0.0, 1.0), 0.0, false);
        values.any_feedback |= depth > 0.0;
    }
}

void Voice::fill_operators(const BlockPlan& plan, Chunk& chunk, OperatorValues& values, std::size_t n) noexcept {
    double f_min = 0.0, dm_min = 0.0;
    const bool negative_offset = values.negative_offset;
    if (plan.staged.chunked && negative_offset) {
        f_min = chunk.f[0];
        for (std::size_t i = 0; i < n; ++i) f_min = std::min(f_min, chunk.f[i]);
        dm_min = *std::min_element(det_mul.begin(), det_mul.begin() + plan.copies);
    }
    for (std::size_t s = 0; s < plan.step_count; ++s) {
        const OpStep& step = plan.steps[s];
        const std::size_t e = step.op;
        double* freq_ratio = chunk.ops.freq_ratio[e].data();
        double* ratio_values = values.moving[e - 1].data();
        if (values.held[e - 1] && negative_offset) {
            const double r = clampd(ratio_values[0], 0.05, 16.0);
            const bool closed_form = plan.staged.chunked && !(plan.staged.serial_mask & (1u << e)) &&
                                     !(step.offset_hz < 0.0 && f_min * r * dm_min + step.offset_hz < 0.0);
            if (closed_form)
                chunk.flat_ratio[e] = r;
            else
                for (std::size_t i = 0; i < n; ++i) freq_ratio[i] = chunk.f[i] * r;
        } else if (!values.held[e - 1]) {
            for (std::size_t i = 0; i < n; ++i) ratio_values[i] = clampd(ratio_values[i], 0.05, 16.0);
            for (std::size_t i = 0; i < n; ++i) freq_ratio[i] = chunk.f[i] * ratio_values[i];
        }
        if (!values.held[OperatorValues::kLevel + e - 1]) {
            double* level_values = values.moving[OperatorValues::kLevel + e - 1].data();
            const double w = plan.weight[e];
            const double* index = chunk.index.data();
            for (std::size_t i = 0; i < n; ++i) level_values[i] = clampd(level_values[i], 0.0, 100.0);
            if (step.carrier)
                for (std::size_t i = 0; i < n; ++i) chunk.ops.carrier_gain[e][i] = level_values[i] * 0.01;
            if (step.modulator)
                for (std::size_t i = 0; i < n; ++i)
                    chunk.ops.mod_gain[e][i] = (level_values[i] * level_values[i] * 0.0013 + index[i] * w) * kInvTwoPi;
        }
    }
    bool any_feedback = values.any_feedback;
    for (std::size_t j = 0; j < plan.loops; ++j) {
        if (values.held[OperatorValues::kLoop + j]) continue;
        const double* fb_values = values.moving[OperatorValues::kLoop + j].data();
        for (std::size_t i = 0; i < n; ++i) {
            const double depth = clampd(fb_values[i], 0.0, 3.5);
            chunk.ops.fb_gain[j][i] = depth * 0.5 * kInvTwoPi;
            chunk.ops.fb_smooth[j][i] =
                clampd((depth - kFbStableDepth) / (kFbSmoothedDepth - kFbStableDepth), 0.0, 1.0);
            any_feedback |= depth > 0.0;
        }
    }
    std::uint8_t carriers = 0;
    for (std::size_t s = 0; s < plan.step_count; ++s)
        if (plan.steps[s].carrier) carriers |= static_cast<std::uint8_t>(1u << plan.steps[s].op);
    chunk.tone.smooth_pole = fb_smooth_pole_;
    chunk.tone.dc_coeff = loop_dc_coeff_;
    chunk.tone.dc_mask = any_feedback ? static_cast<std::uint8_t>(plan.staged.serial_mask & carriers) : 0;
    // Without feedback there is no offset to remove; start afresh when a loop opens again.
    if (chunk.tone.dc_mask == 0)
        for (auto& row : loop_dc) row.fill(0.0);
}

void Voice::render_copies(const BlockPlan& plan, Chunk& chunk, std::size_t n) noexcept {
    const voice_detail::CopyState st{&phase, &prev_mod, &fb_out, &fb_prev, &fb_smoothed, &loop_dc,
                                     &det_mul, &pan_l, &pan_r};
    if (plan.staged.chunked) {
        voice_detail::ChunkJob job;
        job.steps = plan.staged.steps.data();
        job.step_count = plan.staged.count;
        job.serial_begin = plan.staged.serial_begin;
        job.serial_end = plan.staged.serial_end;
        job.loops = plan.loops;
        job.tone = chunk.tone;
        job.lanes = &chunk.ops;
        job.base_cycles = chunk.base_cycles.data();
        job.flat_ratio = chunk.flat_ratio;
        job.st = st;
        job.copies = plan.copies;
        job.dt = dt;
        job.n = n;
        job.sum_l = chunk.sum_l.data();
        job.sum_r = chunk.sum_r.data();
        voice_detail::chunk_kernel()(job);
        return;
    }
    const OpStep* steps = plan.steps.data();
    double* l = chunk.sum_l.data();
    double* r = chunk.sum_r.data();
    using voice_detail::render_operators;
    switch (plan.copies) {
        case 1: render_operators<1>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        case 2: render_operators<2>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        case 3: render_operators<3>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        case 4: render_operators<4>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        case 5: render_operators<5>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        case 6: render_operators<6>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
        default: render_operators<7>(steps, plan.step_count, plan.loops, chunk.ops, chunk.tone, st, dt, n, l, r); break;
    }
}

void Voice::finish_frames(const BlockPlan& plan, const Lanes& lanes, Chunk& chunk, float* left, float* right,
                          std::size_t first, std::size_t n, double t0) noexcept {
    std::array<double, kChunk> offset;
    std::array<double, kChunk> depth;
    std::array<double, kChunk> gain;
    std::array<double, kChunk> mod_b;
    fill_param(am_offset, t0, dt, first, n, offset.data());
    fill_param(am_depth, t0, dt, first, n, depth.data());
    fill_param(amp, t0, dt, first, n, gain.data());
    lanes.values(4, first, n, mod_b.data());
    if (!expr.idle(VoiceExpression::kAmDepth))
        for (std::size_t i = 0; i < n; ++i) mod_b[i] += expr.at(VoiceExpression::kAmDepth, first + i, plan.frames);
    if (!expr.idle(VoiceExpression::kLevel))
        for (std::size_t i = 0; i < n; ++i)
            gain[i] *= std::max(1.0 + expr.at(VoiceExpression::kLevel, first + i, plan.frames), 0.0);
    // With no depth anywhere in the run the AM shape is multiplied by 0:
    // skip evaluating it but keep its phase moving.
    std::uint64_t depth_bits = 0;  // every bit but the sign, or-ed: 0 when no depth anywhere
    for (std::size_t i = 0; i < n; ++i) {
        depth[i] += mod_b[i];
        depth_bits |= std::bit_cast<std::uint64_t>(depth[i]) << 1;
    }
    const bool am_silent = depth_bits == 0;

    // The AM oscillator runs between am_from and release_end: frames [lo, hi) of this run.
    auto am_runs = [&](std::size_t i) noexcept {
        const double t = t0 + static_cast<double>(first + i) * dt;
        return am_from <= t && t < release_end;
    };
    std::size_t lo = 0, hi = n;
    if (!am_runs(0) || !am_runs(n - 1)) {
        lo = hi = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (!am_runs(i)) continue;
            if (lo == n) lo = i;
            hi = i + 1;
        }
        if (lo == n) lo = hi = 0;
    }
    std::array<double, kChunk> shape;
    if (!am_silent) std::fill_n(shape.begin(), n, 0.0);
    if (hi > lo) {
        // The oscillator's travel since frame lo (exactly the kernel's sums when lo is 0).
        const double* cycles = chunk.am_cycles.data();
        const double from = cycles[lo];
        if (!am_silent) {  // else nothing to shape: the phase only moves on
            const std::uint8_t am_shape = osc_wave(am_wave);
            if (am_shape == kWaveSine) {
                for (std::size_t i = lo; i < hi; ++i) shape[i] = sin_cycles(am_phase + (cycles[i] - from));
            } else {
                for (std::size_t i = lo; i < hi; ++i)
                    shape[i] = wave_value(am_shape, frac(am_phase + (cycles[i] - from)),
                                          clampd(std::fabs(chunk.am_step[i]), 0.00001, 0.5));
            }
        }
        am_phase = frac(am_phase + (cycles[hi] - from));
    }
    // Silent AM leaves the offset alone (the shape times a zero depth adds nothing).
    std::array<double, kChunk> am_gain;
    if (am_silent)
        std::copy_n(offset.begin(), n, am_gain.begin());
    else
        for (std::size_t i = 0; i < n; ++i) am_gain[i] = offset[i] + shape[i] * depth[i];

    const bool lp24 = flt_mode == kFltLp24;
    std::array<std::array<double, 2>, 4> state;
    for (std::size_t k = 0; k < 4; ++k) state[k] = {filter[k].state1(), filter[k].state2()};
    voice_detail::FinishJob job;
    job.n = n;
    job.sum_l = chunk.sum_l.data();
    job.sum_r = chunk.sum_r.data();
    job.stereo = !filters_twin_;
    job.sub = plan.sub > 0.0005 ? plan.sub : 0.0;
    job.sub_phase = &sub_phase;
    job.cycles = chunk.base_cycles.data();
    job.am_gain = am_gain.data();
    job.amp = gain.data();
    job.stage1 = &design1_;
    job.stage2 = lp24 ? &design2_ : nullptr;
    for (std::size_t k = 0; k < 4; ++k) job.state[k] = state[k].data();
    job.left = left + first;
    job.right = right + first;
    voice_detail::finish_kernel()(job);
    for (std::size_t k = 0; k < 4; ++k) filter[k].set_state(state[k][0], state[k][1]);

    if (lp24) {
        stage2_quiet_ = 0;
    } else {
        // Stage 2 fed silence: once two zero inputs have produced two zero outputs its whole
        // history is 0 and further ticks change nothing.
        for (std::size_t i = 0; i < n && stage2_quiet_ < 2; ++i) {
            const bool silent = filter[2].tick_flush(0.0) == 0.0 && (filters_twin_ || filter[3].tick_flush(0.0) == 0.0);
            stage2_quiet_ = silent ? static_cast<std::uint8_t>(stage2_quiet_ + 1) : 0;
        }
    }
    if (filters_twin_) {
        // The right channel's filters take the left's state: they were fed the very same samples.
        filter[1] = filter[0];
        filter[3] = filter[2];
    }
    last_amp = gain[n - 1];
}

}  // namespace tessaphon
