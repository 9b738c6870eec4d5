// Sostenuto pedal: only the keys down when it goes down are held; it works beside the sustain pedal.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"

namespace tessaphon::test {
namespace {

bool holds(EngineRig& rig, int note) {
    const Snapshot s = rig.engine->snapshot();
    return (s.held[static_cast<std::size_t>(note >> 6)] >> (note & 63)) & 1u;
}

TEST(Sostenuto, HoldsOnlyTheKeysDownWhenPressed) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 0.5f));
    rig.render(256);
    rig.send(Cmd::flag(CmdKind::Sostenuto, true));
    rig.send(Cmd::key_down(64, 0.5f));
    rig.send(Cmd::key_up(60));
    rig.send(Cmd::key_up(64));
    rig.render(256);
    EXPECT_TRUE(holds(rig, 60));
    EXPECT_FALSE(holds(rig, 64));
    rig.send(Cmd::flag(CmdKind::Sostenuto, false));
    rig.render(256);
    EXPECT_FALSE(holds(rig, 60));
}

TEST(Sostenuto, ReleasedKeyGoesToTheSustainPedalWhenThatIsDown) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 0.5f));
    rig.send(Cmd::flag(CmdKind::Sostenuto, true));
    rig.send(Cmd::flag(CmdKind::Sustain, true));
    rig.send(Cmd::key_up(60));
    rig.send(Cmd::flag(CmdKind::Sostenuto, false));
    rig.render(256);
    EXPECT_TRUE(holds(rig, 60));  // the sustain pedal has it now
    rig.send(Cmd::flag(CmdKind::Sustain, false));
    rig.render(256);
    EXPECT_FALSE(holds(rig, 60));
}

TEST(Sostenuto, PressingTheKeyAgainTakesItBack) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 0.5f));
    rig.send(Cmd::flag(CmdKind::Sostenuto, true));
    rig.send(Cmd::key_up(60));
    rig.send(Cmd::key_down(60, 0.5f));  // pressed again while the pedal holds it
    rig.send(Cmd::flag(CmdKind::Sostenuto, false));
    rig.render(256);
    EXPECT_TRUE(holds(rig, 60));  // the key is down: the pedal's release does not end it
}

}  // namespace
}  // namespace tessaphon::test
