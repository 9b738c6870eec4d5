// Performance switches: sustain pedal, arpeggiator/sequencer exclusion and panic.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"

namespace tessaphon {
namespace {

using test::EngineRig;

// Counts voices that have started and have not been released by the engine's current time. A voice
// scheduled for later is left out, and so is one fading through its release, so this can be 0
// while voice_count() is still above 0.
std::size_t sounding(const Engine& e) {
    std::size_t n = 0;
    const double t = e.now();
    for (std::size_t i = 0; i < e.voice_count(); ++i) n += e.voice(i).start <= t && !e.voice(i).released_by(t) ? 1 : 0;
    return n;
}

TEST(Switches, PedalHoldsKeyUpsUntilReleasedAndRepeatsAreIgnored) {
    EngineRig rig;
    rig.send(Cmd::flag(CmdKind::Sustain, true));
    rig.send(Cmd::flag(CmdKind::Sustain, true));  // same state: nothing
    rig.send(Cmd::key_down(60, 1.0f));
    rig.send(Cmd::key_down(64, 1.0f));
    rig.render(256);
    // The keys come up as 64 then 60, the reverse of the order they went down, so the list checked
    // below can only match release order and not press order or note order.
    rig.send(Cmd::key_up(64));
    rig.send(Cmd::key_up(60));
    rig.render(256);
    EXPECT_EQ(sounding(*rig.engine), 2u);
    // An assert, not an expect: the next two lines index the list and need both entries to exist.
    ASSERT_EQ(rig.engine->clock.sustained.size(), 2u);
    EXPECT_EQ(rig.engine->clock.sustained[0], 64);  // in the order the keys came up
    EXPECT_EQ(rig.engine->clock.sustained[1], 60);
    rig.send(Cmd::flag(CmdKind::Sustain, false));
    rig.render(128);
    EXPECT_EQ(sounding(*rig.engine), 0u);
    EXPECT_TRUE(rig.engine->clock.sustained.empty());
}

TEST(Switches, ArpeggiatorStopsTheSequencerAndFadesEveryVoice) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 1.0f));
    rig.send(Cmd::flag(CmdKind::Seq, true));
    // 48000 frames are one second at the rig's rate, which puts the clock at 1.0 s for the
    // arpeggiator start time worked out below.
    rig.render(48000);
    EXPECT_TRUE(rig.engine->clock.seq_on);
    rig.send(Cmd::flag(CmdKind::Arp, true));
    rig.render(128);
    const Engine& e = *rig.engine;
    EXPECT_FALSE(e.clock.seq_on);
    EXPECT_TRUE(e.clock.arp_on);
    EXPECT_EQ(e.clock.cur_step, ClockState::kNoStep);
    EXPECT_TRUE(e.clock.step_marks.empty());
    // The held key seeds the pool; the first step sounds 30 ms after the switch.
    double first_arp = -1.0;
    // The arpeggiator voice is already listed although only 128 frames have passed and its start
    // lies ahead. If no such voice exists, first_arp stays at -1.0 and the comparison fails.
    for (std::size_t i = 0; i < e.voice_count(); ++i)
        if (tag_kind(e.voice(i).tag) == TagKind::Arp) first_arp = e.voice(i).start;
    EXPECT_DOUBLE_EQ(first_arp, 1.0 + 0.03);
    // The exclusion works the other way too: starting the sequencer ends the arpeggiator and
    // empties its pool, even though key 60 was never released.
    rig.send(Cmd::flag(CmdKind::Seq, true));
    rig.render(128);
    EXPECT_FALSE(e.clock.arp_on);
    EXPECT_TRUE(e.clock.seq_on);
    EXPECT_TRUE(e.clock.arp_pool.empty());
}

// A long release under way, then PANIC: the fade applies to releasing voices too.
TEST(Switches, PanicCutsReleasesAlreadyUnderWay) {
    EngineRig rig;
    // Both mixes go to 0 before the first note, so the level measured after the panic is that of
    // the voices themselves.
    rig.send(Cmd::set_num(Key::verbMix, 0));
    rig.send(Cmd::set_num(Key::dlyMix, 0));
    rig.send(Cmd::set_num(Key::rel, 8));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(24000);
    rig.send(Cmd::key_up(60));
    rig.render(4800);
    rig.send(Cmd::simple(CmdKind::Panic));
    const auto out = rig.render(24000);
    EXPECT_LT(test::rms(std::span<const float>(out).subspan(2 * 19200)), 1e-4);  // 0.4 s .. 0.5 s after
    rig.render(9600);
    // By now 33600 frames, 0.7 s, have passed since the panic. That is far less than the release
    // setting of 8, so the voice can only be gone because the panic replaced its release.
    EXPECT_EQ(rig.engine->voice_count(), 0u);
}

// HOLD off lets go of everything only HOLD kept; keys still down (or on the pedal) stay.
TEST(Switches, HoldOffReleasesWhatOnlyHoldKept) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::verbMix, 0));
    rig.send(Cmd::set_num(Key::dlyMix, 0));
    rig.send(Cmd::flag(CmdKind::Hold, true));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.send(Cmd::key_down(64, 1.0f));
    rig.render(4800);
    rig.send(Cmd::key_up(60));
    rig.render(4800);
    EXPECT_EQ(sounding(*rig.engine), 2u);
    rig.send(Cmd::flag(CmdKind::Hold, false));
    rig.render(128);
    EXPECT_EQ(sounding(*rig.engine), 1u);  // 64 is still down
    rig.send(Cmd::key_up(64));
    const auto out = rig.render(96000);
    EXPECT_LT(test::rms(std::span<const float>(out).subspan(2 * 86400)), 1e-4);

    // The arpeggiator's pool keeps only the key still down.
    rig.send(Cmd::flag(CmdKind::Arp, true));
    // The first half left no key down and HOLD off, so the pool is built from 60 and 67 alone. Key
    // 60 stays in it after its key-up for as long as HOLD is on.
    rig.send(Cmd::flag(CmdKind::Hold, true));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.send(Cmd::key_down(67, 1.0f));
    rig.render(2400);
    rig.send(Cmd::key_up(60));
    rig.render(2400);
    EXPECT_EQ(rig.engine->clock.arp_pool.size(), 2u);
    rig.send(Cmd::flag(CmdKind::Hold, false));
    rig.render(128);
    ASSERT_EQ(rig.engine->clock.arp_pool.size(), 1u);
    EXPECT_EQ(rig.engine->clock.arp_pool[0], 67);
}

TEST(Switches, PanicReleasesEverythingStopsTheSequencerButKeepsTheArpFlag) {
    EngineRig rig;
    for (int n : {48, 52, 55, 59}) rig.send(Cmd::key_down(static_cast<std::uint8_t>(n), 1.0f));
    rig.render(2048);
    ASSERT_EQ(sounding(*rig.engine), 4u);
    rig.send(Cmd::simple(CmdKind::Panic));
    rig.render(128);
    EXPECT_EQ(sounding(*rig.engine), 0u);
    rig.render(48000);
    EXPECT_EQ(rig.engine->voice_count(), 0u);  // faded and retired

    rig.send(Cmd::flag(CmdKind::Arp, true));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(4800);
    rig.send(Cmd::simple(CmdKind::Panic));
    rig.render(128);
    EXPECT_TRUE(rig.engine->clock.arp_on);
    EXPECT_TRUE(rig.engine->clock.arp_pool.empty());

    // Turning the sequencer on also ends the arpeggiator left running above, so this last panic
    // meets a running sequencer alone.
    rig.send(Cmd::flag(CmdKind::Seq, true));
    rig.render(4800);
    rig.send(Cmd::simple(CmdKind::Panic));
    rig.render(128);
    EXPECT_FALSE(rig.engine->clock.seq_on);
}

TEST(Switches, MuteGlidesTheGateToSilence) {
    EngineRig rig;
    // The key stays down to the end, so silence can only come from the mute and not from a
    // release.
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(9600);
    rig.send(Cmd::flag(CmdKind::Mute, true));
    rig.render(4800);  // 0.1 s: more than eight 12 ms time constants
    EXPECT_LT(test::rms(rig.render(4800)), 1e-4);
    EXPECT_TRUE(rig.engine->muted);
}

}  // namespace
}  // namespace tessaphon
