// The LV2 plugin under RealtimeSanitizer, through the lilv test host: the plugin's run() and
// work_response() are `[[clang::nonblocking]]`, so every host call of them is a real-time section
// in which an allocation, free, lock, wait or system call aborts the test with a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lv2/lv2_ids.h"
#include "lv2_host.h"

namespace tessaphon::test {
namespace {

TEST(Lv2Rtsan, APerformanceThroughTheHostStaysRealtimeSafe) {
    Lv2World w;
    Lv2Instance inst(w, 48000.0, WorkerMode::after_run);
    LilvState* state = preset_state(w, "Acid Line");
    ASSERT_NE(state, nullptr);
    inst.restore(state);
    lilv_state_free(state);
    for (int round = 0; round < 12; ++round) play_busy_round(inst, round);
    float peak = 0.0f;
    for (const float v : inst.left) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1e-3f) << "the checked path must have played";
}

// The check itself: a host that runs the worker's job inside run() (allowed only offline) makes
// the plugin check a text, which allocates, in the real-time section. The sanitizer must see it
// in the plugin module, or every test above would pass without checking anything.
TEST(Lv2RtsanDeathTest, WorkInsideRunIsReported) {
    EXPECT_DEATH(
        {
            Lv2World w;
            Lv2Instance inst(w, 48000.0, WorkerMode::inline_work);
            inst.set_text(0, Key::seqPat, R"([{"n":3,"g":1,"a":1,"s":1,"r":1}])");
            inst.run(64);
        },
        "real-time unsafe function");
}

}  // namespace
}  // namespace tessaphon::test
