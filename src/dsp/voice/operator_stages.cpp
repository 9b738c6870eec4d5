// Loop membership by reachability over the routing's modulation edges.
#include "dsp/voice/operator_stages.h"

#include "dsp/voice/wave.h"

namespace tessaphon::voice_detail {

namespace {

// Splits operator steps into three runs: those no loop member feeds, the loop members, and those
// the members feed. One pass gathers as bit masks which operators reach each operator, and its
// transpose gives the opposite direction. Loop heads and tails then mark members through these
// masks, and the steps are copied out group by group, keeping their given order.
constexpr std::uint8_t bit(std::size_t e) noexcept { return static_cast<std::uint8_t>(1u << e); }

}  // namespace

StagedSteps stage_steps(const OpStep* steps, std::size_t count) noexcept {
    StagedSteps out;
    bool runnable = true;        // sine everywhere, sources evaluated (as modulators) before use
    std::uint8_t done = 0;       // operators evaluated so far
    std::uint8_t modulators = 0;
    std::array<std::uint8_t, 7> up{};  // operators whose output reaches e
    for (std::size_t s = 0; s < count; ++s) {
        const OpStep& step = steps[s];
        // An operator outside 1 to 6 ends the call with the default result: no steps, chunked
        // false.
        if (step.op < 1 || step.op > 6) return out;
        runnable &= step.wave == kWaveSine;
        for (std::uint8_t q = 0; q < step.src_count; ++q) {
            const std::uint8_t src = step.src[q];
            if (src < 1 || src > 6) return out;
            runnable &= (done & bit(src)) && (modulators & bit(src));
            // Complete only if src's own step came earlier, so the masks rely on evaluation order.
            up[step.op] |= static_cast<std::uint8_t>(bit(src) | up[src]);
        }
        done |= bit(step.op);
        if (step.modulator) modulators |= bit(step.op);
    }
    std::array<std::uint8_t, 7> down{};  // operators e's output reaches
    for (std::size_t a = 1; a <= 6; ++a)
        for (std::size_t b = 1; b <= 6; ++b)
            if (up[b] & bit(a)) down[a] |= bit(b);

    std::uint8_t serial = 0;
    for (std::size_t j = 0; j < kLoops; ++j) {
        std::size_t head = 0, tail = 0;
        for (std::size_t s = 0; s < count; ++s) {
            if (steps[s].head_mask & bit(j)) head = steps[s].op;
            if (steps[s].tail_mask & bit(j)) tail = steps[s].op;
        }
        if (head != 0) serial |= bit(head);
        if (tail != 0) serial |= bit(tail);
        if (head == 0 || tail == 0) continue;
        const std::uint8_t from_head = static_cast<std::uint8_t>(down[head] | bit(head));
        const std::uint8_t from_tail = static_cast<std::uint8_t>(down[tail] | bit(tail));
        for (std::size_t e = 1; e <= 6; ++e) {
            // Head 3, tail 1 and edges 3 to 2 to 1 put 2 on the path, giving mask 2 + 4 + 8 = 14.
            // The next line handles a path from tail to head.
            if ((from_head & bit(e)) && (e == tail || (down[e] & bit(tail)))) serial |= bit(e);
            if ((from_tail & bit(e)) && (e == head || (down[e] & bit(head)))) serial |= bit(e);
        }
    }
    // Anything between two members must run with them.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t e = 1; e <= 6; ++e) {
            if ((serial & bit(e)) || !(done & bit(e))) continue;
            if ((down[e] & serial) && (up[e] & serial)) {
                serial |= bit(e);
                grew = true;
            }
        }
    }

    out.serial_mask = serial;
    // A step outside the mask that a member feeds cannot feed a member itself, so it can wait
    // until last. Each step joins exactly one group, so count may be at most 6, the size of
    // out.steps.
    for (std::size_t s = 0; s < count; ++s)
        if (!(serial & bit(steps[s].op)) && !(up[steps[s].op] & serial)) out.steps[out.count++] = steps[s];
    out.serial_begin = out.count;
    for (std::size_t s = 0; s < count; ++s)
        if (serial & bit(steps[s].op)) out.steps[out.count++] = steps[s];
    out.serial_end = out.count;
    for (std::size_t s = 0; s < count; ++s)
        if (!(serial & bit(steps[s].op)) && (up[steps[s].op] & serial)) out.steps[out.count++] = steps[s];
    out.chunked = runnable;
    return out;
}

}  // namespace tessaphon::voice_detail
