// The whole synthesizer as it runs on the audio thread: commands in, stereo blocks out, snapshots back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "clock/voice_tag.h"
#include "dsp/biquad.h"
#include "dsp/fx/block_param.h"
#include "dsp/fx/character.h"
#include "dsp/fx/chorus.h"
#include "dsp/fx/dc_blocker.h"
#include "dsp/fx/delay.h"
#include "dsp/fx/limiter.h"
#include "dsp/fx/sine_steps.h"
#include "dsp/reverb/reverb.h"
#include "dsp/voice/voice.h"
#include "engine/cmd.h"
#include "engine/lfo.h"
#include "engine/snapshot.h"
#include "engine/tilt.h"
#include "graph/compiled_graph.h"
#include "params/param.h"
#include "rt/cmd_queue.h"
#include "rt/realtime.h"
#include "state/catalogue.h"
#include "tuning/tuning_table.h"

namespace tessaphon {

class AudioTaps;

inline constexpr std::size_t kBlock = 128;       // frames per render block
inline constexpr std::size_t kMaxVoices = 32;    // voice pool size, built at construction

// Threading: built on any thread, then used by the audio thread only.
// Voices live in a fixed pool (`pool`) and are never moved or destroyed once
// running; `voices` below is the ordered list (start order) of pool indices.
class Engine {
public:
    // `taps` may be null (offline rendering without a recorder).
    Engine(double sample_rate, CmdQueue& cmds, AudioTaps* taps = nullptr);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Interleaved stereo out (length = 2 x frames); one mic sample per frame (may be shorter).
    void process(std::span<float> out, std::span<const float> mic) noexcept TESSAPHON_NONBLOCKING;  // audio thread
    Snapshot snapshot() noexcept;                                            // audio thread
    void cmd(Cmd c) noexcept;                                                // audio thread

    double now() const noexcept { return static_cast<double>(pos) / sr; }

    // --- voice list (start order) over the fixed pool -----------------------
    std::size_t voice_count() const noexcept { return voice_count_; }
    Voice& voice(std::size_t i) noexcept { return pool[voices[i]]; }
    const Voice& voice(std::size_t i) const noexcept { return pool[voices[i]]; }
    // A free pool slot for a new voice (never fails: with every slot in use the
    // oldest voice is dropped first). Re-initialise the voice in place, then
    // `push_voice`.
    std::uint8_t take_free_slot() noexcept;
    void push_voice(std::uint8_t slot, float peak) noexcept;  // appends to the list
    void remove_voice(std::size_t i) noexcept;               // list index; frees the slot

    // --- performance switches (commands.cpp, switches.cpp) ---------------
    void set_sustain(bool down) noexcept;
    void set_sostenuto(bool down) noexcept;
    void set_hold(bool on) noexcept;
    void set_arp(bool on) noexcept;
    void set_seq(bool on) noexcept;
    void stop_seq() noexcept;          // Seq(false)
    // An external clock's stop (true) and continue (false): the pattern halts with its place kept,
    // and goes on from the step after the last one heard. Arp and Seq on start from the top.
    void pause_clock(bool paused) noexcept;
    void panic() noexcept;
    void release_all(double fade_s) noexcept;
    void release_serials(TagKind kind, std::uint32_t counter) noexcept;  // the last 32 step tags
    void bounce_restart_clock(double at) noexcept;

    // --- parameter application ----------------------------------------------
    void apply_param(Key key) noexcept;
    void refresh_fm() noexcept;
    void refresh_am() noexcept;
    void refresh_flt() noexcept;
    void refresh_wave() noexcept;
    void set_character() noexcept;
    void sync_mic_filter() noexcept;
    void set_tilt() noexcept;
    void apply_lfo_routing() noexcept;
    double lfo_idx_gain_for(int n) const noexcept;
    double op_level(int k) const noexcept;
    void configure_voice_filter(std::size_t i, bool at_start) noexcept;
    // Re-reads `algoGraph` into `graph_cache` (parse + compile); called when the text changes.
    void recompile_graph() noexcept;
    void load_patch_refresh() noexcept;
    // LFO 2 wave code and sample-and-hold flag from `lfo2Wave`.
    void set_lfo2_wave() noexcept;

    // --- note handling and clock (notes*.cpp, clock/*.cpp) -------------------
    void note_on(std::uint64_t tag, float note, float velocity, double at) noexcept;
    // Releases voice i at max(now, at) over `rel` seconds. cut_release: also shorten a release
    // already under way when this one ends sooner (the "release everything" fades).
    void release_voice_at(std::size_t i, double rel, double at, bool cut_release = false) noexcept;
    void release_tag(std::uint64_t tag, double rel, double at) noexcept;
    void live_sus_retarget() noexcept;
    void key_down(float velocity, std::uint8_t note) noexcept;
    void player_note_off(std::uint8_t note) noexcept;
    void schedule_arp(double t0) noexcept;   // process step 3
    void schedule_seq(double t0) noexcept;   // process step 4
    void pump_tick(double t) noexcept;
    void mono_settle_to_poly() noexcept;
    void clock_apply() noexcept;
    void lfo2_scheduler() noexcept;
    // Operation kind 8: the mono note change, applied at time o.
    void mono_note_change(std::uint8_t note, bool retrigger, bool has_velocity, float velocity, double o) noexcept;
    // --- end of note handling and clock --------------------------------------

    // --- tuning and per-note expression (notes_expression.cpp) ---------------
    void set_tuning(const TuningTable& table) noexcept;
    void retune_key(std::uint8_t key, double hz) noexcept;  // sounding notes of the key follow
    // bend in semitones, pressure 0..1, slide -1..1 (0 at rest); key kAllNotes: the master channel.
    void note_expression(std::uint8_t key, ExprSource source, double value) noexcept;
    void route_expression(ExprSource source, ExprDest dest, double depth) noexcept;
    void reset_expression() noexcept;
    // The voice's expression targets from its key's state, the master state and the routes.
    void aim_expression(Voice& v) noexcept;
    // aim_expression for every note of `key` not yet released (kAllNotes: every note).
    void aim_sounding(std::uint8_t key) noexcept;

    // --- state (public: the engine is a plain record on one thread) ---------
    double sr;
    std::uint64_t pos = 0;
    P params;
    std::string spare_str;  // reserved buffer for trading long strings with a LoadPatch payload

    std::vector<Voice> pool;  // kMaxVoices voices built at construction; never resized
    std::array<std::uint8_t, kMaxVoices> voices{};   // pool indices in start order
    std::array<float, kMaxVoices> voice_peaks{};      // same index as `voices`
    std::array<bool, kMaxVoices> slot_used{};
    std::size_t voice_count_ = 0;

    CompiledGraph graph_cache{};  // compiled `algoGraph`, copied by note_on
    // Room for the parse tree of any routing text up to the reader's 600-byte cap beyond
    // what the reader's own stack arena holds (the densest texts need about 60 KiB).
    static constexpr std::size_t kGraphSpillBytes = 256 * 1024;
    std::vector<std::byte> graph_spill;

    ClockState clock;
    // Sostenuto pedal: the keys held when it went down, and their key-ups it holds back.
    bool sostenuto = false;
    ClockState::NoteList sostenuto_keys;
    ClockState::NoteList sostenuto_held;
    // Frequency of every key: 12-TET until a scale (Tuning) or an MTS change (RetuneKey) arrives.
    TuningTable tuning = TuningTable::equal_tempered();
    // Expression last received per key (and for every note, from the master channel).
    struct KeyExpression {
        double bend = 0.0;      // semitones
        double pressure = 0.0;  // 0..1
        double slide = 0.0;     // -1..1
    };
    std::array<KeyExpression, 128> key_expr{};
    KeyExpression master_expr{};
    struct ExprRouting {
        ExprDest dest;
        double depth;  // 0..1
    };
    ExprRouting pressure_route{ExprDest::Index, 0.5};
    ExprRouting slide_route{ExprDest::Cutoff, 0.5};
    double last_freq = 0.0;
    float last_note = 0.0f;

    bool mic_ring = false;
    bool muted = false;
    bool frozen = false;
    bool recording = false;
    bool bouncing = false;
    std::uint64_t rec_frames = 0;
    std::uint64_t bounce_start = 0;
    std::uint64_t bounce_end = 0;
    std::uint64_t bounce_frames = 0;
    std::uint32_t bounce_bars = 0;
    std::optional<double> ir_rebuild_at;
    // Offline rendering only (never on a device): a reverb rebuild is waited for and installed in
    // the block that asks for it, so renders are the same on any machine.
    bool offline_rebuilds = false;

    double lfo1_phase = 0.0;
    double lfo2_phase = 0.0;
    std::uint8_t lfo1_wave = 0;
    std::uint8_t lfo2_wave = 0;
    bool lfo2_sh = false;
    double sh_value = 0.0;
    LfoGains lfo_gain{};

    Param lfo1_rate{5.0};
    Param lfo2_rate{2.0};
    Param bend{0.0};
    Param vib_depth{0.0};
    Param dry{1.0};
    Param ring_mix{0.0};  // 1 while the microphone switch is on: MIC off takes the ring term out too
    Param mic_level{0.8};
    Param mic_cutoff{12000.0};
    Param mic_q{0.8};
    Param pump_gain{1.0};
    Param volume{0.631};
    Param gate{1.0};

    Chorus chorus;
    Delay delay;
    Reverb reverb;
    std::array<Character, 2> character;
    std::array<Tilt, 2> tilt;
    Biquad mic_hp;
    Biquad mic_filter;
    // Before the limiter (no headroom spent on an offset) and after it (its gain changes turn the
    // rise and fall of an offset into a small one of their own): no DC reaches the device.
    std::array<DcBlocker, 2> dc_block;
    std::array<DcBlocker, 2> dc_block_out;
    Limiter limiter;

    CmdQueue& cmds;
    AudioTaps* taps;

    std::array<float, kScopeSize> scope{};
    std::size_t scope_idx = 0;
    double sum_sq = 0.0;
    std::uint32_t n_sq = 0;
    float peak = 0.0f;
    float cpu = 0.0f;

    // Block scratch: voice sums and the five control lanes.
    std::array<float, kBlock> buf_l{}, buf_r{}, lane_lfo1{}, lane_lfo2{}, lane_pitch{}, lane_mod_a{}, lane_mod_b{};
    // Master chain scratch: the chorus output (the reverb's input), chorus plus delay, the
    // convolved reverb and the finished reverb.
    std::array<double, kBlock> chorus_l{}, chorus_r{}, echo_l{}, echo_r{}, verb_l{}, verb_r{};
    std::array<float, kBlock> conv_l{}, conv_r{};
    // The engine's own parameters over the current block (read once when they hold still).
    BlockParam lfo1_rate_block, lfo2_rate_block, bend_block, vib_depth_block, dry_block, ring_mix_block,
        mic_level_block, pump_gain_block, volume_block, gate_block;
    SineSteps lfo1_sine, lfo2_sine;



private:
    void block(float* out, std::size_t frames, const float* mic) noexcept;
    void apply_clock_ops() noexcept;
    void drift_step(double t0) noexcept;
    void sh_step(double t0) noexcept;
    void retire_voices(double t_end) noexcept;
    void reset_effects() noexcept;  // after a non-finite sample reached the output
    void control_lanes(double t0, std::size_t n) noexcept;
    // Frames [from, n) of the block through the master chain, up to and including the first frame
    // that resets the effects; returns where the next run starts.
    std::size_t master_chain(float* out, const float* mic, double t0, std::size_t from, std::size_t n) noexcept;
    void store_str(Key key, std::string& text) noexcept;
    void cmd_record(bool on) noexcept;
    void cmd_bounce(std::uint32_t bars) noexcept;
    void cancel_bounce() noexcept;
};

}  // namespace tessaphon
