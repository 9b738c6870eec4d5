// Faults the robustness grid found, each kept as a small case.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"

namespace tessaphon {
namespace {

// Mono legato: the key going up hands the voice to the other held key through a queued move.
// PANIC in the same block cleared the key stack but not the move, so the note started after
// PANIC and sounded until another key came.
TEST(GridFindings, PanicRightAfterAMonoKeyUpLeavesNoVoice) {
    for (const char* mode : {"legato", "mono"}) {
        test::EngineRig rig;
        rig.send(Cmd::set_str(Key::vMode, mode));
        rig.send(Cmd::key_down(60, 1.0f));
        rig.send(Cmd::key_down(72, 1.0f));
        const double playing = test::rms(rig.render(4800));
        rig.send(Cmd::key_up(72));
        rig.send(Cmd::simple(CmdKind::Panic));
        rig.render(9600);
        EXPECT_EQ(rig.engine->voice_count(), 0u) << mode;
        EXPECT_LT(test::rms(rig.render(4800)), 0.05 * playing) << mode << ": only effect tails may remain";
    }
}

}  // namespace
}  // namespace tessaphon
