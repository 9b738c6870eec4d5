// Tuned offline renders, measured: every mapped key of a 19-EDO scale and of a just scale with a
// keyboard mapping sounds within 0.1 cent of its tuned pitch; an MTS single-note change retunes only
// its key; the renderer refuses a bad scale file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "cli/cli_args.h"
#include "cli/render_plan.h"
#include "cli/tuning_option.h"
#include "engine/engine.h"
#include "tuning/pitch_rig.h"
#include "tuning/scala.h"

namespace tessaphon {
namespace {

using cli::Options;
using test::cents_between;
using test::measure_hz;

constexpr double kRate = 48000.0;
constexpr double kStep = 0.3;   // one key every 0.3 s
constexpr double kHeld = 0.22;  // each held this long; measured from 0.06 s to 0.21 s after its start

struct TuningFiles {
    std::filesystem::path dir;
    TuningFiles() : dir(std::filesystem::temp_directory_path() / ("tessaphon-tuned-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~TuningFiles() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
};

// Plays `keys` one after another through the renderer with the options' tuning and returns each
// key's measured frequency (0 when it stayed silent).
std::vector<double> play_keys(Options o, const std::vector<int>& keys) {
    o.command = cli::Command::Render;
    for (std::size_t i = 0; i < keys.size(); ++i) o.notes.push_back({keys[i], kStep * static_cast<double>(i), kHeld, 0.6f});
    o.seconds = kStep * static_cast<double>(keys.size());
    auto tuning = cli::load_tuning_option(o);
    EXPECT_TRUE(std::holds_alternative<std::optional<TuningTable>>(tuning));
    const auto out = cli::render_performance(o, test::sine_patch(), std::get<std::optional<TuningTable>>(tuning));
    std::vector<double> hz;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto from = static_cast<std::size_t>((kStep * static_cast<double>(i) + 0.06) * kRate);
        const auto to = static_cast<std::size_t>((kStep * static_cast<double>(i) + 0.21) * kRate);
        double energy = 0.0;
        for (std::size_t f = from; f < to; ++f) energy += out[2 * f] * out[2 * f];
        // Silent: below -60 dB (a tone here is around -14 dB).
        hz.push_back(energy / static_cast<double>(to - from) > 1e-6 ? measure_hz(out, kRate, from, to) : 0.0);
    }
    return hz;
}

TEST(TunedRender, NineteenEdoEveryKeyWithinATenthOfACent) {
    TuningFiles files;
    std::string scl = "19 equal\n19\n";
    for (int i = 1; i <= 19; ++i) scl += std::to_string(1200.0 * i / 19.0) + "\n";
    Options o;
    o.tuning_scl = files.write("19edo.scl", scl);
    std::vector<int> keys;
    for (int k = 36; k <= 92; ++k) keys.push_back(k);
    const auto hz = play_keys(o, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double expected = 261.6255653005986 * std::exp2((keys[i] - 60) / 19.0);
        EXPECT_NEAR(cents_between(hz[i], expected), 0.0, 0.1) << "key " << keys[i] << " " << hz[i] << " Hz";
    }
}

TEST(TunedRender, JustScaleWithKeyboardMapping) {
    TuningFiles files;
    Options o;
    o.tuning_scl = files.write("just.scl", "! just\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n");
    o.tuning_kbm = files.write("white.kbm", "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n");
    static constexpr double kRatio[12] = {1, 0, 9.0 / 8, 0, 5.0 / 4, 4.0 / 3, 0, 3.0 / 2, 0, 5.0 / 3, 0, 15.0 / 8};
    std::vector<int> keys;
    for (int k = 48; k <= 96; ++k) keys.push_back(k);  // four octaves from C3
    const auto hz = play_keys(o, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int k = keys[i];
        const double ratio = kRatio[k % 12];
        if (ratio == 0.0) {
            EXPECT_EQ(hz[i], 0.0) << "unmapped key " << k << " sounded";
            continue;
        }
        const double expected = 264.0 * ratio * std::exp2(std::floor((k - 60) / 12.0));
        EXPECT_NEAR(cents_between(hz[i], expected), 0.0, 0.1) << "key " << k << " " << hz[i] << " Hz";
    }
}

TEST(TunedRender, SingleNoteTuningChangeRetunesOnlyThatKey) {
    // Keys 60 and 67 held; key 60 moved a quarter tone up by an MTS change at 0.1 s.
    CmdQueue queue;
    Engine engine(kRate, queue);
    engine.offline_rebuilds = true;
    queue.push(Cmd::load_patch(test::sine_patch()));
    queue.push(Cmd::key_down(60, 0.5f));
    std::vector<float> out(2 * 48000);
    engine.process(std::span<float>(out).first(2 * 4800), {});
    queue.push(Cmd::retune_key(60, equal_tempered_hz(60.5)));
    engine.process(std::span<float>(out).subspan(2 * 4800, 2 * 24000), {});
    const double moved = measure_hz(out, kRate, 9600, 28800);
    EXPECT_NEAR(cents_between(moved, equal_tempered_hz(60)), 50.0, 0.1);
    // Another key plays on in 12-TET, and key 60 starts in its new tuning.
    queue.push(Cmd::key_up(60));
    queue.push(Cmd::key_down(67, 0.5f));
    engine.process(std::span<float>(out).first(2 * 19200), {});
    EXPECT_NEAR(cents_between(measure_hz(out, kRate, 4800, 19200), equal_tempered_hz(67)), 0.0, 0.1);
    queue.push(Cmd::key_up(67));
    queue.push(Cmd::key_down(60, 0.5f));
    engine.process(std::span<float>(out).first(2 * 19200), {});
    EXPECT_NEAR(cents_between(measure_hz(out, kRate, 4800, 19200), equal_tempered_hz(60.5)), 0.0, 0.1);
    queue.collect();
}

TEST(TunedRender, RendererRefusesABadScaleWithFileAndLine) {
    TuningFiles files;
    Options o;
    o.tuning_scl = files.write("bad.scl", "Bad\n2\n100.0\n");
    auto r = cli::load_tuning_option(o);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r), o.tuning_scl + ":4: the scale ends after 1 of 2 notes");
}

}  // namespace
}  // namespace tessaphon
