// The LV2 plugin under RealtimeSanitizer, through the lilv test host: the plugin's run() and
// work_response() are `[[clang::nonblocking]]`, so every host call of them is a real-time section
// in which an allocation, free, lock, wait or system call aborts the test with a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lv2/lv2_ids.h"
#include "lv2/ttl_writer.h"
#include "lv2_host.h"

namespace tessaphon::test {
namespace {

LilvState* preset_state(Lv2World& w, std::string_view name) {
    LilvNode* uri = lilv_new_uri(w.world, lv2::preset_uri(name).c_str());
    lilv_world_load_resource(w.world, uri);
    LilvState* state = lilv_state_new_from_world(w.world, &w.map, uri);
    lilv_node_free(uri);
    return state;
}

TEST(Lv2Rtsan, APerformanceThroughTheHostStaysRealtimeSafe) {
    Lv2World w;
    Lv2Instance inst(w, 48000.0, WorkerMode::after_run);
    LilvState* state = preset_state(w, "Acid Line");
    ASSERT_NE(state, nullptr);
    inst.restore(state);
    lilv_state_free(state);
    const std::uint32_t blocks[] = {1, 37, 512, 8192, 64};
    for (int round = 0; round < 12; ++round) {
        const std::uint32_t n = blocks[round % 5];
        inst.midi(0, 0x90, static_cast<std::uint8_t>(48 + round), 100);
        if (n > 1) inst.midi(n - 1, 0x80, static_cast<std::uint8_t>(47 + round), 0);
        inst.midi(0, 0xE0, 0, static_cast<std::uint8_t>(40 + round));
        inst.midi(0, 0xB0, 64, round % 2 == 0 ? 127 : 0);
        inst.tempo(0, 100.0 + round, round % 3 == 0 ? 0.0 : 1.0);
        if (round == 3) inst.set_text(0, Key::seqPat, R"([{"n":3,"g":1,"a":1,"s":1,"r":1}])");
        if (round == 4) inst.get_texts(0);
        if (round == 6) {  // MPE from here on: a lower zone, then member-channel expression
            inst.midi(0, 0xB0, 101, 0);
            inst.midi(0, 0xB0, 100, 6);
            inst.midi(0, 0xB0, 6, 15);
        }
        if (round >= 6) {
            inst.midi(0, 0x91, static_cast<std::uint8_t>(60 + round), 90);
            inst.midi(0, 0xE1, 0, static_cast<std::uint8_t>(50 + round));
            inst.midi(0, 0xB1, 74, static_cast<std::uint8_t>(10 * round));
            inst.midi(0, 0xD1, static_cast<std::uint8_t>(8 * round), 0);
        }
        inst.control("cutoff") = 1500.0f + 200.0f * static_cast<float>(round);
        inst.control("fltType") = static_cast<float>(round % 4);
        inst.control("verbSize") = 1.0f + static_cast<float>(round % 4);  // rebuilds go to the worker
        inst.control("arp") = round >= 4 && round < 8 ? 1.0f : 0.0f;
        inst.control("seq") = round >= 8 ? 1.0f : 0.0f;
        inst.run(n);
    }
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
