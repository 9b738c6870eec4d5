// Sequencer step scheduling.
#include "clock/sequencer.h"

#include <algorithm>
#include <cmath>

#include "clock/divisions.h"

namespace tessaphon {

namespace {
// Schedules pattern steps a short way ahead of the block time. The next step's time and the
// running step count live in ClockState, so each call resumes where the last one ended. A step
// that slides into the next withholds its release and leaves its tag in cs.held_seq_tag; the
// following step then retunes that voice or releases it. Steps also leave marks, from which a halt
// works out how many were scheduled but not heard.
constexpr double kLookAhead = 0.12;
constexpr int kMaxStepsPerBlock = 48;
constexpr float kAccentVelocity = 1.0f;
constexpr float kPlainVelocity = 0.72f;

void push_release(NoteActions& out, std::uint64_t tag, double t, double rel) noexcept {
    out.push_back({NoteAction::Kind::Release, tag, 0.0f, 0.0f, t, rel});
}

// Starts a new sequencer note at t; returns its tag.
std::uint64_t start_hit(ClockState& cs, const SeqStep& st, int note, double t, NoteActions& out) noexcept {
    // Only the tag's note byte is clamped. Seq tags match by serial, so repeated hits on one pitch
    // stay distinct.
    const std::uint64_t tag = make_tag(TagKind::Seq, static_cast<std::uint8_t>(std::clamp(note, 0, 255)),
                                       cs.seq_tag_counter++);
    out.push_back({NoteAction::Kind::Start, tag, static_cast<float>(note),
              st.accent ? kAccentVelocity : kPlainVelocity, t, 0.0});
    if (st.accent) cs.push_op({.kind = OpKind::AccentKick, .time = t, .tag = tag});
    return tag;
}
}  // namespace

void seq_schedule(ClockState& cs, const SeqSettings& s, double t0, NoteActions& out) noexcept {
    for (int steps = 0; steps < kMaxStepsPerBlock && t0 + kLookAhead > cs.next_seq_time; ++steps) {
        // A ratcheted step after a tie adds the most, five actions. Checking before any state
        // changes means a step is scheduled whole or left for later, so no start loses its
        // release.
        if (out.size() + 6 > NoteActions::capacity()) return;  // continue next block

        // Both lengths are powers of two, so masking wraps the running count: 17 & 15 is step 1.
        const std::uint64_t mask = std::lround(s.length) == 8 ? 7 : 15;
        const auto i = static_cast<std::size_t>(cs.seq_step_count & mask);
        const auto j = static_cast<std::size_t>((cs.seq_step_count + 1) & mask);
        const double step = step_dur_secs(s.division, s.bpm);
        const double g = s.gate == 0.0 ? 60.0 : s.gate;
        const double r = s.rel_s;
        const double t = cs.next_seq_time;

        cs.step_marks.push({t, static_cast<std::uint8_t>(i)});

        const std::uint64_t h = cs.held_seq_tag;
        // The tie is taken out of the state here; each path below must retune or release that
        // voice, or it would keep sounding.
        cs.held_seq_tag = kNoTag;
        const bool h_is_note = tag_kind(h) != TagKind::None;

        const SeqStep& st = cs.pattern[i];
        const SeqStep& next = cs.pattern[j];
        const int note = static_cast<int>(cs.seq_root) + st.note;
        // A closed next step has no note to slide to, and a ratcheted one starts its own hits.
        const bool ties = next.gate && st.slide && next.ratchet == 1;

        if (st.gate) {
            if (st.ratchet != 2) {
                // At 120 BPM a "1/16" step lasts 0.125 s, so gate 60 holds the note for 0.075 s.
                const double gl = std::max(step * g / 100.0, 0.025);
                if (h_is_note) {
                    out.push_back({NoteAction::Kind::Retune, h, static_cast<float>(note), 0.0f, t,
                              std::clamp(0.8 * step, 0.008, 0.06)});
                    if (st.accent) cs.push_op({.kind = OpKind::AccentKick, .time = t, .tag = h});
                    if (ties) cs.held_seq_tag = h;
                    else push_release(out, h, t + gl, r);
                } else {
                    const std::uint64_t tag = start_hit(cs, st, note, t, out);
                    if (ties) cs.held_seq_tag = tag;
                    else push_release(out, tag, t + gl, r);
                }
            } else {
                // A ratchet cannot continue a tied voice, so that voice ends as the first hit
                // starts.
                if (h_is_note) push_release(out, h, t, r);
                const double half = step / 2.0;
                const double gl = std::max(half * g / 100.0, 0.02);
                const std::uint64_t first = start_hit(cs, st, note, t, out);
                push_release(out, first, t + gl, r);
                const std::uint64_t second = start_hit(cs, st, note, t + half, out);
                push_release(out, second, t + half + gl, r);
            }
        } else if (h_is_note) {
            push_release(out, h, t, r);
        }

        cs.next_seq_time += step;
        ++cs.seq_step_count;
    }
}

void seq_take_back_unplayed(ClockState& cs, double now) noexcept {
    while (!cs.step_marks.empty() && cs.step_marks.front().time < now) {
        cs.cur_step = cs.step_marks.front().step;
        cs.step_marks.pop_front();
    }
    // Marks still in the ring are the unheard steps: a count of 10 with 3 left becomes 7. The
    // minimum keeps the unsigned count from wrapping below zero.
    cs.seq_step_count -= std::min<std::uint64_t>(cs.step_marks.size(), cs.seq_step_count);
    cs.step_marks.clear();
}

}  // namespace tessaphon
