// The clock's state inside the engine: held-key lists, arpeggiator and
// sequencer counters, the timed operation queue and the step-mark ring.
// Every list has a fixed capacity; a full list drops what does not fit, so
// nothing here allocates on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "clock/voice_tag.h"
#include "rt/fixed_list.h"
#include "state/seq_pattern.h"

namespace tessaphon {

// Appends note unless it is already present (or the list is full).
template <std::size_t N>
inline void list_add(FixedList<unsigned char, N>& list, unsigned char note) noexcept {
    if (!list.contains(note)) list.push_back(note);
}

// What the engine does with a queued operation at the start of a block.
enum class OpKind : std::uint8_t {
    PumpGain = 0,    // set-target on the pump gain: value, time, tau
    DelayTime = 1,   // set-target on the delay time (seconds)
    Lfo1Rate = 2,    // set-target on the LFO 1 rate (Hz)
    Lfo2Rate = 3,    // set-target on the LFO 2 rate (Hz)
    ShValue = 4,     // LFO 2 hold value = value
    Retune = 5,      // newest matching voice glides to note over `tau` seconds from time
    AccentKick = 6,  // filter kick on the newest matching voice at time
    Drift = 7,       // drift offsets applied to every voice at time
    MonoChange = 8,  // the mono voice moves to note at time
};

struct ClockOp {
    OpKind kind = OpKind::PumpGain;
    double value = 0.0;
    double time = 0.0;  // engine seconds
    double tau = 0.0;   // time constant, or glide time for Retune
    std::uint64_t tag = 0;
    float note = 0.0f;
    float velocity = 0.0f;
    bool has_velocity = false;
    bool retrigger = false;  // MonoChange: true in "mono", false in "legato"
    std::array<double, 4> drift{};
};

struct StepMark {
    double time = 0.0;
    std::uint8_t step = 0;
};

// Ring of the last scheduled sequencer steps; pushing into a full ring
// overwrites the oldest entry.
class StepMarkRing {
public:
    static constexpr std::size_t kCapacity = 32;
    void push(StepMark mark) noexcept {
        if (count_ == kCapacity) {
            head_ = (head_ + 1) % kCapacity;
            --count_;
        }
        items_[(head_ + count_) % kCapacity] = mark;
        ++count_;
    }
    bool empty() const noexcept { return count_ == 0; }
    std::size_t size() const noexcept { return count_; }
    const StepMark& front() const noexcept { return items_[head_]; }
    void pop_front() noexcept {
        if (count_ == 0) return;
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    void clear() noexcept { head_ = count_ = 0; }

private:
    std::array<StepMark, kCapacity> items_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// Slow random walk of the levels of operators 1..4 (level units, 0..100 scale).
struct DriftWalk {
    std::array<double, 4> offsets{};
    double next_time = 0.4;  // engine seconds of the next update
    bool cleared = false;    // offsets were reset once after drift went to 0
};

// Small fast generator (xorshift64*), uniform in [0, 1); the audio thread owns it.
class ClockRng {
public:
    explicit ClockRng(std::uint64_t seed = 0x2545f4914f6cdd1dULL) noexcept : state_(seed ? seed : 1) {}
    double next_unit() noexcept {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t r = state_ * 0x2545f4914f6cdd1dULL;
        return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t state_;
};

struct ClockState {
    static constexpr std::size_t kNoteCapacity = 128;
    static constexpr std::size_t kArpSeqCapacity = 1024;
    static constexpr std::size_t kOpCapacity = 256;
    static constexpr std::uint32_t kNoNote = 0xffffffffu;
    static constexpr std::uint8_t kNoStep = 0xff;

    using NoteList = FixedList<std::uint8_t, kNoteCapacity>;

    NoteList sustained;   // keys released while the sustain switch was down
    NoteList keys_down;   // keys physically held, in press order
    NoteList extra_held;  // notes kept by the mono path while held
    NoteList arp_pool;
    NoteList mono_stack;  // newest last
    FixedList<std::uint8_t, kArpSeqCapacity> arp_seq;
    FixedList<ClockOp, kOpCapacity> ops;

    SeqPattern pattern{};  // parsed `seqPat`, re-read when its text hash changes
    std::uint64_t pattern_hash = 0;
    bool pattern_valid = false;

    std::uint64_t held_seq_tag = kNoTag;  // sequencer note tied into the next step
    std::uint64_t arp_index = 0;
    std::uint64_t arp_step_count = 0;
    double next_arp_time = 0.0;
    std::uint64_t seq_step_count = 0;
    double next_seq_time = 0.0;
    StepMarkRing step_marks;
    std::uint8_t cur_step = kNoStep;

    double next_pump_beat = 0.0;
    bool pump_running = false;

    DriftWalk drift_walk;
    bool sh_active = false;
    double sh_period = 0.5;
    double sh_next = 0.0;

    std::uint32_t arp_tag_counter = 0;
    std::uint32_t seq_tag_counter = 0;
    std::uint32_t last_arp_note = kNoNote;
    std::uint32_t seq_root = 60;
    std::uint32_t last_mono_note = 0;

    bool arp_on = false;
    bool seq_on = false;
    // Halted by an external clock's stop; its counters wait for the continue.
    bool arp_paused = false;
    bool seq_paused = false;
    bool hold = false;
    bool sustain = false;
    bool mono_active = false;
    bool clock_applied = false;

    ClockRng rng;

    // False when 256 operations are pending (the operation is dropped).
    bool push_op(const ClockOp& op) noexcept { return ops.push_back(op); }
    // Pool = distinct notes of keys_down, then extra_held, then sustained.
    void seed_pool_from_held() noexcept;
};

}  // namespace tessaphon
