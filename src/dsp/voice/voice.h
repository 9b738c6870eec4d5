// One sounding note: six operators on a compiled routing, unison copies, sub, AM, filter, envelopes.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "dsp/biquad.h"
#include "dsp/svf.h"
#include "dsp/voice/operator_stages.h"
#include "dsp/voice/voice_control.h"
#include "dsp/voice/voice_expression.h"
#include "dsp/voice/voice_finish.h"
#include "dsp/voice/wave.h"
#include "graph/compiled_graph.h"
#include "params/param.h"

namespace tessaphon {

inline constexpr std::size_t kMaxUnison = 7;
inline constexpr std::size_t kOps = 6;

// Everything `note_on` decides about a new voice. Per-operator arrays are
// indexed by operator number minus one (operator 1 is slot 0).
struct VoiceConfig {
    std::array<double, kMaxLoops> loop_depth{};  // feedback amount per loop (depth / 100 * 3.2)
    std::array<double, kOps> ratio{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<double, kOps> level{};  // 0..100
    double sr = 48000.0;
    double freq = 440.0;        // Hz
    double glide_from = 440.0;  // Hz
    double glide = 0.0;         // seconds
    double start = 0.0;         // seconds on the engine clock
    double fm_offset = 0.0;     // Hz added to every modulator
    double det = 0.0;           // cents
    double width = 0.0;         // 0..1
    double sub = 0.0;           // 0..1
    std::uint64_t tag = 0;
    CompiledGraph graph{};
    std::uint8_t unison = 1;  // 0 means 1, above 7 means 7
    std::uint8_t carrier_wave = kWaveSine;
    std::uint8_t fm_wave = kWaveSine;
};

// Filter modes of `flt_mode`.
inline constexpr std::uint8_t kFltLowpass = 0;
inline constexpr std::uint8_t kFltLp24 = 1;
inline constexpr std::uint8_t kFltBandpass = 2;
inline constexpr std::uint8_t kFltHighpass = 3;

// Voices are built once (the constructor reserves every Param's event list)
// and re-initialised in place with `init`, which never allocates, so the
// engine can start notes on the audio thread from a fixed pool.
class Voice {
public:
    explicit Voice(double sample_rate = 48000.0);
    // Convenience for tests and tools: construct and init (allocates).
    explicit Voice(const VoiceConfig& config);

    // Re-initialise from a config as a newly created voice. audio thread
    void init(const VoiceConfig& config) noexcept;

    // Adds one block into left/right (length = the shorter of the two).
    // Lanes are per frame; a lane with fewer than two samples is a constant
    // (its first sample, or 0 when empty). lfo1/lfo2 in [-1, 1], pitch in
    // cents, mod_a in filter cents, mod_b added to the AM depth. t0 is the
    // time of frame 0. audio thread
    void render(std::span<float> left, std::span<float> right, std::span<const float> lfo1,
                std::span<const float> lfo2, std::span<const float> pitch_lane,
                std::span<const float> mod_a, std::span<const float> mod_b, double t0) noexcept;

    // mode: kFltLowpass, kFltLp24, kFltBandpass, kFltHighpass (others act as
    // low-pass). cutoff Hz, res dB (plain Q for band-pass), key_track_cents
    // tracking, env_amt cents, atk/dec seconds, sus 0..100, time seconds
    // (the voice start when at_start, else now). audio thread
    void configure_filter(std::uint8_t mode, bool at_start, double cutoff, double res, double key_track_cents,
                          double env_amt, double atk, double dec, double sus, double time) noexcept;

    // Glide the unison detune (cents), width (0..1) and sub level (0..1) at `clock`.
    void set_unison_live(double det_cents, double width_amount, double sub_level) noexcept;

    // --- automated values (engine and note handling schedule these) --------
    Param freq;        // Hz, read clamped to [0, 20000]
    Param pitch;       // cents
    Param amp;         // amplitude envelope
    Param index_env;   // radians, read clamped to [0, 24]
    Param lfo_idx1, lfo_idx2;
    Param flt_env1, flt_env2;  // cents
    Param am_rate;     // Hz
    Param am_offset, am_depth;
    std::array<Param, kOps> ratio;      // operator n at [n - 1], read clamped to [0.05, 16]
    std::array<Param, kOps> level;      // operator n at [n - 1], read clamped to [0, 100]
    std::array<Param, kMaxLoops> fb;    // read clamped to [0, 3.5]
    Param fm_offset;   // Hz, read clamped to [-25, 25]
    Param det;         // cents, read clamped to [0, 60]
    Param width;       // [0, 1]
    Param sub;         // [0, 1]
    Param cutoff1, q1, cutoff2, q2;
    // Per-note expression on top of everything above (all lanes 0 unless the engine sets them).
    VoiceExpression expr;

    // --- plain state --------------------------------------------------------
    CompiledGraph graph{};
    std::array<Svf, 4> filter;  // stage 1 L, R; stage 2 L, R (always low-pass)
    std::uint8_t flt_mode = kFltLowpass;
    double kt_cents = 0.0;
    double flt_sus_target = 0.0;
    std::uint64_t tag = 0;
    double start = 0.0;
    double sr = 48000.0;
    double dt = 1.0 / 48000.0;
    // [copy][operator]; operator n at [n], slot 0 unused. Cycles.
    std::array<std::array<double, 7>, kMaxUnison> phase{};
    std::array<std::array<double, 7>, kMaxUnison> prev_mod{};
    std::array<std::array<double, kMaxLoops>, kMaxUnison> fb_out{};
    std::array<std::array<double, kMaxLoops>, kMaxUnison> fb_prev{};
    // Low-passed fb_out + fb_prev, mixed into deep loops so they cannot ring at a third of the rate.
    std::array<std::array<double, kMaxLoops>, kMaxUnison> fb_smoothed{};
    // [copy][operator]: the offset a carrier in a feedback loop carries, tracked and removed.
    std::array<std::array<double, 7>, kMaxUnison> loop_dc{};
    std::array<double, kMaxUnison> det_mul{};
    std::array<double, kMaxUnison> pan_l{};
    std::array<double, kMaxUnison> pan_r{};
    double sub_phase = 0.0;
    double am_phase = 0.0;
    double am_from = 0.0;
    double release_end = std::numeric_limits<double>::infinity();
    double last_amp = 0.0001;
    double clock = 0.0;  // time just after the last rendered frame
    float note = 0.0f;   // MIDI note of the config frequency
    // Engine time the release begins (infinity while none is scheduled). Releases are often
    // scheduled ahead (arpeggiator and sequencer gates): a voice counts as releasing only from then.
    double release_at = std::numeric_limits<double>::infinity();
    bool released_by(double t) const noexcept { return release_at <= t; }
    bool release_scheduled() const noexcept { return release_at != std::numeric_limits<double>::infinity(); }
    std::uint8_t unison = 1;
    std::uint8_t carrier_wave = kWaveSine;
    std::uint8_t fm_wave = kWaveSine;
    std::uint8_t am_wave = kWaveSine;

private:
    double fb_smooth_pole_ = 0.0;  // per sample, from the corner frequency at this rate
    double loop_dc_coeff_ = 0.0;
    std::uint8_t stage2_quiet_ = 2;
    // Left and right filters have seen the same samples since init (all copies centred), so only
    // the left ones need to run.
    bool filters_twin_ = true;  // consecutive silent ticks of stage 2 (2: all history is 0)
    // The last block's filter designs and unison gains, kept while their inputs hold (a settled
    // note, the usual case, would otherwise pay for tan, pow and sincos every block). A NaN input
    // never equals itself, so it is never taken as unchanged.
    struct DesignInputs {
        std::uint8_t kind = 0xff;  // none yet
        bool two_stages = false;
        double c1 = 0.0, r1 = 0.0, c2 = 0.0, r2 = 0.0;
        bool operator==(const DesignInputs&) const = default;
    };
    DesignInputs designed_for_{};
    voice_detail::FilterBlock design1_{};  // filter[0] / [1] by blocks
    voice_detail::FilterBlock design2_{};  // filter[2] / [3] (low-pass 24 only)
    struct UnisonInputs {
        unsigned copies = 0;  // none yet
        double det = 0.0, width = 0.0, power = 0.0;
        bool operator==(const UnisonInputs&) const = default;
    };
    UnisonInputs unison_for_{};
    // The last block's steps and their stage order: a patch keeps its routing for many blocks.
    std::array<voice_detail::OpStep, 6> staged_from_{};
    std::size_t staged_count_ = 7;  // none yet
    voice_detail::StagedSteps staged_{};

    struct BlockPlan;
    struct Lanes;
    struct Chunk;
    void plan_block(BlockPlan& plan, double t0, double mod_a0) noexcept;
    void render_chunk(const BlockPlan& plan, const Lanes& lanes, float* left, float* right, std::size_t first,
                      std::size_t n, double t0) noexcept;
    struct OperatorValues;
    void read_operators(const BlockPlan& plan, Chunk& chunk, OperatorValues& values, voice_detail::ControlJob& job,
                        std::size_t first, std::size_t n, double t0) noexcept;
    void fill_operators(const BlockPlan& plan, Chunk& chunk, OperatorValues& values, std::size_t n) noexcept;
    void render_copies(const BlockPlan& plan, Chunk& chunk, std::size_t n) noexcept;
    void finish_frames(const BlockPlan& plan, const Lanes& lanes, Chunk& chunk, float* left, float* right, std::size_t first,
                       std::size_t n, double t0) noexcept;
};

}  // namespace tessaphon
