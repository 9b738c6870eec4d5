// The engine under every factory preset, every numeric parameter at both ends of its range and a
// few hundred seeded random patches, at sample rates 22050..192000 and device buffers of 1 to
// 10000 frames: the output stays finite, within full scale and free of subnormal numbers, voices
// end after their release tail, and PANIC leaves none sounding. Each patch gets one rate and one
// buffer size in turn, so every pairing of the two comes up every 35 patches.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "audio_io/output_render.h"
#include "engine/engine.h"
#include "graph/graph.h"
#include "state/presets.h"
#include "state/sanitize.h"

namespace tessaphon {
namespace {

struct GridPatch {
    std::string name;
    P patch;
};

constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr std::size_t kBuffers[] = {1, 17, 64, 128, 512, 4096, 10000};
constexpr std::size_t kRandomPatches = 200;

P loaded(const RawParams& raw) {
    P p = P::init();
    apply_preset(p, sanitize_patch(raw));
    return p;
}

// A seeded random patch: about half the keys get a random accepted value, the routing is one of
// the named algorithms (classic or DX7).
P random_patch(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    RawParams raw;
    for (const CatalogueRow& row : DEFAULTS) {
        if (pick(2) == 0) continue;
        const std::string key(row.name);
        switch (row.accept) {
        case Accept::range: raw.emplace_back(key, std::uniform_real_distribution<double>(row.lo, row.hi)(rng)); break;
        case Accept::num_choice: raw.emplace_back(key, row.num_choices[pick(row.num_choices.size())]); break;
        case Accept::str_choice: raw.emplace_back(key, std::string(row.str_choices[pick(row.str_choices.size())])); break;
        case Accept::text:
            if (row.key == Key::algoGraph)
                raw.emplace_back(key, graph_string(pick(2) == 0 ? classic_graph(1 + static_cast<std::int64_t>(pick(6)), 0)
                                                                : dx7_graph(1 + static_cast<std::int64_t>(pick(32)))));
            break;
        }
    }
    return loaded(raw);
}

const std::vector<GridPatch>& grid_patches() {
    static const std::vector<GridPatch> all = [] {
        std::vector<GridPatch> list;
        for (const Preset& preset : PRESETS) {
            P p = P::init();
            apply_preset(p, preset);
            list.push_back({std::string(preset.name), p});
        }
        for (const bool top : {false, true}) {
            for (const CatalogueRow& row : DEFAULTS) {
                double v = 0.0;
                if (row.accept == Accept::range) v = top ? row.hi : row.lo;
                else if (row.accept == Accept::num_choice) v = top ? row.num_choices.back() : row.num_choices.front();
                else continue;
                list.push_back({std::string(row.name) + (top ? "=max" : "=min"), loaded({{std::string(row.name), v}})});
            }
        }
        for (std::uint32_t i = 0; i < kRandomPatches; ++i) list.push_back({"random seed " + std::to_string(i), random_patch(i)});
        return list;
    }();
    return all;
}

struct Shard {
    const char* name;
    std::size_t first;
    std::size_t count;
};

void PrintTo(const Shard& s, std::ostream* os) { *os << s.name; }

// One patch through one performance: three keys with bend and wheel, all up at 0.2 s; at 0.8 s
// one key held and one pressed and let go, then PANIC at 1.0 s over a held and a releasing voice,
// and 0.2 s more. Commands go in between device buffers, as from the window.
void play(const GridPatch& gp, double rate, std::size_t buffer) {
    const std::string where = gp.name + " at " + std::to_string(static_cast<int>(rate)) + " Hz, buffer " + std::to_string(buffer);
    CmdQueue queue;
    auto engine = std::make_unique<Engine>(rate, queue);
    audio_io::OutputRender<Engine> device(*engine, nullptr, nullptr, 2);
    std::vector<float> out(2 * buffer);
    std::uint64_t frames = 0;
    bool bad_reported = false;
    auto seconds = [&] { return static_cast<double>(frames) / rate; };
    auto run_until = [&](double t_s) {
        while (seconds() < t_s) {
            device.render(out.data(), buffer);
            frames += buffer;
            queue.collect();
            for (float x : out) {
                if (std::isfinite(x) && std::fabs(x) <= 1.0f && std::fpclassify(x) != FP_SUBNORMAL) continue;
                if (!bad_reported) ADD_FAILURE() << where << ": sample " << x << " near " << seconds() << " s";
                bad_reported = true;
            }
        }
    };
    auto keys = [&](std::initializer_list<int> notes, bool down) {
        for (const int n : notes) queue.push(down ? Cmd::key_down(static_cast<std::uint8_t>(n), 1.0f) : Cmd::key_up(static_cast<std::uint8_t>(n)));
    };
    queue.push(Cmd::load_patch(gp.patch));
    keys({48, 64, 79}, true);
    run_until(0.1);
    queue.push(Cmd::pitch_bend(2.0f));
    queue.push(Cmd::mod_wheel(1.0f));
    run_until(0.2);
    keys({48, 64, 79}, false);
    const double keys_up_s = seconds();
    run_until(0.8);
    // A release ends 1.7 x rel (at least 0.06 s) plus 0.08 s after the key goes up.
    const double rel = gp.patch.num(Key::rel);
    if (keys_up_s + std::max(1.7 * rel, 0.06) + 0.08 + 0.03 < seconds()) {
        EXPECT_EQ(engine->voice_count(), 0u) << where << ": voices still sound after their release (rel " << rel << " s)";
    }
    keys({60, 72}, true);
    run_until(0.9);
    keys({72}, false);
    run_until(1.0);
    queue.push(Cmd::simple(CmdKind::Panic));
    const double panic_s = seconds();
    run_until(panic_s + 0.2);
    EXPECT_EQ(engine->voice_count(), 0u) << where << ": voices still sound 0.2 s after PANIC";
}

class RobustnessGrid : public ::testing::TestWithParam<Shard> {};

TEST_P(RobustnessGrid, OutputStaysCleanAndVoicesEnd) {
    const auto& all = grid_patches();
    const Shard s = GetParam();
    ASSERT_LE(s.first + s.count, all.size());
    for (std::size_t i = s.first; i < s.first + s.count; ++i)
        play(all[i], kRates[i % std::size(kRates)], kBuffers[(i / std::size(kRates) + i) % std::size(kBuffers)]);
}

std::vector<Shard> shards() {
    constexpr std::size_t kPerShard = 25;
    std::vector<Shard> list;
    static std::vector<std::string> names;  // Shard keeps a pointer to the name
    const std::size_t presets = kPresetCount;
    std::size_t keys = 0;  // counted without building the patches: this runs at start-up
    for (const CatalogueRow& row : DEFAULTS) keys += row.accept == Accept::range || row.accept == Accept::num_choice ? 2 : 0;
    auto add = [&](const std::string& group, std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i * kPerShard < count; ++i) names.push_back(group + std::to_string(i));
        for (std::size_t i = 0; i * kPerShard < count; ++i)
            list.push_back({nullptr, first + i * kPerShard, std::min(kPerShard, count - i * kPerShard)});
    };
    add("Presets", 0, presets);
    add("KeyExtremes", presets, keys);
    add("Random", presets + keys, kRandomPatches);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].name = names[i].c_str();
    return list;
}

INSTANTIATE_TEST_SUITE_P(Shards, RobustnessGrid, ::testing::ValuesIn(shards()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
