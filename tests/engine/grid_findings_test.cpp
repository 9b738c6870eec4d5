// Faults the robustness grid found, each kept as a small case.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"
#include "state/presets.h"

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

// CRUSH at full drive quantised everything between -1.5 and +0.5 steps to 0: the default patch fell
// silent once its attack had passed (peak 0 from 0.5 to 2 s).
TEST(GridFindings, CrushAtFullDriveKeepsANoteSounding) {
    auto sustained_rms = [](double drive) {
        test::EngineRig rig;
        rig.send(Cmd::set_str(Key::charType, "crush"));
        rig.send(Cmd::set_num(Key::drive, drive));
        rig.send(Cmd::key_down(60, 1.0f));
        rig.render(24000);
        return test::rms(rig.render(72000));  // 0.5 .. 2 s
    };
    const double clean = sustained_rms(0.0);
    ASSERT_GT(clean, 0.01);
    EXPECT_GT(sustained_rms(100.0), 0.25 * clean);
}

// The premise behind DESCRIBE and the prediction calling such feedback ineffective: in the default
// patch the loop sits on operator 4 at level 0, and FEEDBACK at 0, 30 and 100 renders identically.
TEST(GridFindings, FeedbackOnASilentLoopChangesNothing) {
    auto render_with_fb = [](double fb) {
        P p = P::init();
        apply_preset(p, std::vector<std::pair<Key, PVal>>{{Key::fb, PVal(fb)}});
        test::EngineRig rig;
        rig.send(Cmd::load_patch(p));
        rig.send(Cmd::key_down(57, 1.0f));
        return rig.render(24000);
    };
    const std::vector<float> none = render_with_fb(0.0);
    ASSERT_GT(test::rms(none), 0.01);
    EXPECT_EQ(render_with_fb(30.0), none);
    EXPECT_EQ(render_with_fb(100.0), none);
}

}  // namespace
}  // namespace tessaphon
