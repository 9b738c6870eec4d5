// Arpeggiator play order and step scheduling.
#include "clock/arp.h"

#include <algorithm>
#include <array>

#include "clock/divisions.h"

namespace tessaphon {

namespace {
// Each block, arp_schedule turns the note pool into a play order and queues a start and a release
// for the steps that fall inside the look-ahead. The position lives in ClockState as a step time,
// a step count and an index, so work cut short by a cap goes on in the next block.
// arp_take_back_unplayed rewinds the two counters at a halt.
constexpr double kLookAhead = 0.12;
constexpr int kMaxStepsPerBlock = 48;
}

void arp_build_seq(std::string_view mode, int octaves, const ClockState::NoteList& pool,
                   FixedList<std::uint8_t, ClockState::kArpSeqCapacity>& out) noexcept {
    out.clear();
    if (octaves < 1 || pool.empty()) return;

    auto add_octaves = [&](const std::uint8_t* first, const std::uint8_t* last) {
        // Each pass repeats the whole list an octave higher: 60, 64 over two octaves gives 60, 64,
        // 72, 76. The cap at 255 stops the byte from wrapping.
        for (int k = 0; k < octaves; ++k)
            for (auto* p = first; p != last; ++p)
                out.push_back(static_cast<std::uint8_t>(std::min(*p + 12 * k, 255)));
    };

    if (mode == "order") {
        add_octaves(pool.begin(), pool.end());
        return;
    }

    std::array<std::uint8_t, ClockState::kNoteCapacity> sorted{};
    std::size_t n = 0;
    for (auto v : pool)
        if (std::find(sorted.begin(), sorted.begin() + n, v) == sorted.begin() + n) sorted[n++] = v;
    std::sort(sorted.begin(), sorted.begin() + n);
    add_octaves(sorted.data(), sorted.data() + n);

    if (mode == "down") {
        // Reversed after the octaves are added, so the highest octave plays first.
        std::reverse(out.begin(), out.end());
    } else if (mode == "updown" && out.size() >= 3) {
        const std::size_t len = out.size();
        // The end notes are not doubled when the order repeats: 60, 64, 67 becomes 60, 64, 67, 64.
        for (std::size_t i = len - 2; i >= 1; --i) out.push_back(out[i]);
    }
}

void arp_schedule(ClockState& cs, const ArpSettings& s, double t0, NoteActions& out) noexcept {
    // The step cap bounds the work of one block whatever the tempo.
    for (int steps = 0; steps < kMaxStepsPerBlock && cs.next_arp_time < t0 + kLookAhead; ++steps) {
        if (cs.arp_pool.empty()) {
            cs.next_arp_time = t0 + 0.03;
            cs.arp_index = 0;
            cs.arp_step_count = 0;
            return;
        }
        // Both actions must fit, or a note could start without its release.
        if (out.size() + 2 > NoteActions::capacity()) return;  // continue next block

        const double step = step_dur_secs(s.division, s.bpm);
        arp_build_seq(s.mode, s.octaves, cs.arp_pool, cs.arp_seq);
        const std::size_t len = cs.arp_seq.size();
        if (len == 0) {
            // No octaves: nothing to play, but keep the clock moving.
            cs.next_arp_time += step;
            ++cs.arp_step_count;
            continue;
        }

        std::uint8_t note;
        if (s.mode == "random") {
            auto pick = [&] {
                auto i = static_cast<std::size_t>(cs.rng.next_unit() * static_cast<double>(len));
                return cs.arp_seq[std::min(i, len - 1)];
            };
            note = pick();
            // Redraws to avoid repeating the last note; the limit bounds the work when the draws
            // keep matching.
            for (int tries = 0; len > 1 && note == cs.last_arp_note && tries < 64; ++tries) note = pick();
        } else {
            note = cs.arp_seq[cs.arp_index % len];
            ++cs.arp_index;
        }
        cs.last_arp_note = note;

        double t = cs.next_arp_time;
        // With a 0.125 s step and swing 60, odd steps start 0.025 s late. next_arp_time itself
        // stays on the straight grid, so the shift does not add up.
        if (cs.arp_step_count % 2 == 1) t += step * 2.0 * (s.swing - 50.0) / 100.0;

        // The counter separates repeats of the same note, so each release finds its own start.
        const std::uint64_t tag = make_tag(TagKind::Arp, note, cs.arp_tag_counter++);
        out.push_back({NoteAction::Kind::Start, tag, static_cast<float>(note), 1.0f, t, 0.0});
        out.push_back({NoteAction::Kind::Release, tag, static_cast<float>(note), 0.0f,
                  t + std::max(step * s.gate / 100.0, 0.025), s.rel_s});

        cs.next_arp_time += step;
        ++cs.arp_step_count;
    }
}

void arp_take_back_unplayed(ClockState& cs, const ArpSettings& s, double now) noexcept {
    const double step = step_dur_secs(s.division, s.bpm);
    // Written this way to reject NaN as well as zero and negative steps.
    if (!(step > 0.0)) return;
    // Step n (counted from 0) starts at its grid time, odd steps shifted by the swing.
    auto start_of = [&](std::uint64_t back) {
        const std::uint64_t n = cs.arp_step_count - back;
        double t = cs.next_arp_time - static_cast<double>(back) * step;
        if (n % 2 == 1) t += step * 2.0 * (s.swing - 50.0) / 100.0;
        return t;
    };
    std::uint64_t unplayed = 0;
    // Walks back from the newest step and stops at the first one that starts before now.
    while (unplayed < cs.arp_step_count && unplayed < static_cast<std::uint64_t>(kMaxStepsPerBlock) &&
           start_of(unplayed + 1) >= now)
        ++unplayed;
    cs.arp_step_count -= unplayed;
    // The index can be smaller than the step count, as random mode does not advance it, so the
    // subtraction is limited to keep it from wrapping.
    cs.arp_index -= std::min(unplayed, cs.arp_index);
}

}  // namespace tessaphon
