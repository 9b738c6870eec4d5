// An external clock's stop, continue and start on the running arpeggiator and sequencer,
// measured by the steps heard: step k of each pattern plays note 60 + k.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "clock/rig.h"
#include "state/seq_pattern.h"

namespace tessaphon {
namespace {

using clock_test::make_rig;
using clock_test::Rig;

constexpr double kBlockS = 128.0 / Rig::kRate;

struct TransportCase {
    std::string name;
    CmdKind pattern;   // Arp or Seq
    double swing;      // arpeggiator swing, percent
    double pause_at;   // seconds after the switch-on
    int last_heard;    // the last note that starts before the halt
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

// Every voice of the pattern's kind, by tag, as last seen; a voice was heard when it started
// before it was let go (one scheduled ahead and taken back is released before its start).
struct Voices {
    struct Seen {
        float note;
        double start, release_at;
    };
    std::map<std::uint64_t, Seen> by_tag;

    void look(const Engine& e, TagKind kind) {
        for (std::size_t i = 0; i < e.voice_count(); ++i) {
            const Voice& v = e.voice(i);
            if (tag_kind(v.tag) == kind) by_tag[v.tag] = {v.note, v.start, v.release_at};
        }
    }
    // The notes heard starting in [from, to), in order.
    std::vector<int> heard(double from, double to) const {
        std::multimap<double, int> by_time;
        for (const auto& [tag, v] : by_tag)
            if (v.start >= from && v.start < to && v.start < v.release_at) by_time.emplace(v.start, static_cast<int>(v.note));
        std::vector<int> out;
        for (const auto& [t, n] : by_time) out.push_back(n);
        return out;
    }
    double first_start(double from) const {
        double first = 1e9;
        for (const auto& [tag, v] : by_tag)
            if (v.start >= from && v.start < v.release_at) first = std::min(first, v.start);
        return first;
    }
};

class ClockTransport : public ::testing::TestWithParam<TransportCase> {
protected:
    void SetUp() override {
        const TransportCase& c = GetParam();
        rig_->clean_sine();
        if (c.pattern == CmdKind::Seq) {
            SeqPattern p{};
            for (int k = 0; k < 8; ++k) p[static_cast<std::size_t>(k)] = {.gate = true, .note = static_cast<std::int8_t>(k)};
            rig_->num(Key::seqLen, 8);
            rig_->str(Key::seqDiv, "1/16");
            rig_->str(Key::seqPat, seq_serialize(p));
        } else {
            rig_->str(Key::arpMode, "up");
            rig_->num(Key::arpOct, 1);
            rig_->str(Key::arpDiv, "1/16");
            rig_->num(Key::arpSwing, c.swing);
            for (int k = 0; k < 8; ++k) rig_->key_down(60 + k);
        }
        rig_->render(kBlockS);
        rig_->send(Cmd::flag(c.pattern, true));
        switched_on_ = rig_->e().now();
    }

    // Renders until `seconds` after the switch-on, watching the voices.
    void run_until(double seconds) {
        while (rig_->e().now() < switched_on_ + seconds) {
            rig_->render(kBlockS);
            voices_.look(rig_->e(), kind());
        }
    }
    TagKind kind() const { return GetParam().pattern == CmdKind::Seq ? TagKind::Seq : TagKind::Arp; }
    double at(double seconds) const { return switched_on_ + seconds; }

    std::unique_ptr<Rig> rig_ = make_rig();
    Voices voices_;
    double switched_on_ = 0;
};

TEST_P(ClockTransport, StopHaltsContinueGoesOnFromTheNextStepStartBeginsAgain) {
    const TransportCase& c = GetParam();
    run_until(c.pause_at);
    const std::vector<int> before = voices_.heard(at(0), at(c.pause_at));
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), c.last_heard) << "the pattern did not reach the step the case is about";

    rig_->send(Cmd::flag(CmdKind::ClockPause, true));
    run_until(c.pause_at + 1.0);
    EXPECT_TRUE(voices_.heard(at(c.pause_at), at(c.pause_at + 1.0)).empty()) << "a step sounded while stopped";
    EXPECT_EQ(rig_->sounding(), 0u);
    if (c.pattern == CmdKind::Seq) EXPECT_EQ(rig_->e().clock.cur_step, c.last_heard - 60) << "the step shown while stopped";

    const double continued = rig_->e().now();
    rig_->send(Cmd::flag(CmdKind::ClockPause, false));
    run_until(c.pause_at + 1.6);
    const std::vector<int> after = voices_.heard(continued, at(c.pause_at + 1.6));
    ASSERT_GE(after.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], 60 + (c.last_heard - 60 + 1 + static_cast<int>(i)) % 8) << "step " << i;
    // The first step comes as soon as on a switch-on (30 or 50 ms), an odd one later by its swing.
    const double swing_delay = (c.last_heard - 60) % 2 == 0 ? 0.125 * 2.0 * (c.swing - 50.0) / 100.0 : 0.0;
    EXPECT_LE(voices_.first_start(continued) - continued, 0.05 + swing_delay + 1e-9) << "the first step after continue came late";

    // A second continue while running changes nothing; start goes back to the first step.
    rig_->send(Cmd::flag(CmdKind::ClockPause, false));
    run_until(c.pause_at + 1.7);
    const double started = rig_->e().now();
    rig_->send(Cmd::flag(c.pattern, true));
    run_until(c.pause_at + 2.0);
    const std::vector<int> restarted = voices_.heard(started, at(c.pause_at + 2.0));
    ASSERT_FALSE(restarted.empty());
    EXPECT_EQ(restarted.front(), 60);
}

// Steps every 0.125 s from 0.03 s (arpeggiator) or 0.05 s (sequencer) after the switch-on; at
// 0.6 s the sixth step is scheduled ahead but not yet heard. With 70 % swing the arpeggiator's
// sixth step moves from 0.655 s to 0.705 s, after a halt at 0.68 s.
INSTANTIATE_TEST_SUITE_P(Patterns, ClockTransport,
                         ::testing::Values(TransportCase{"Sequencer", CmdKind::Seq, 50, 0.6, 64},
                                           TransportCase{"Arpeggiator", CmdKind::Arp, 50, 0.6, 64},
                                           TransportCase{"SwungArpeggiator", CmdKind::Arp, 70, 0.68, 64}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessaphon
