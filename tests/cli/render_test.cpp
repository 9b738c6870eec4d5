// The renderer path end to end: every factory preset plays a note cleanly; patch codes; the tool's exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/patch_source.h"
#include "engine/engine.h"
#include "cli/render_plan.h"
#include "state/codes.h"
#include "state/presets.h"

extern char** environ;

namespace tessaphon::cli {
namespace {

class EveryPreset : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryPreset, RendersANoteWithoutNanOrClipping) {
    Options o;
    o.command = Command::Render;
    o.source = Source::Preset;
    o.source_value = std::string(PRESETS[GetParam()].name);
    o.notes = {{57, 0.05, 0.6, 1.0f}, {64, 0.05, 0.6, 0.8f}};
    o.seconds = 1.0;
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    const std::vector<float> out = render_performance(o, std::get<LoadedPatch>(loaded).patch);
    ASSERT_EQ(out.size(), 2u * 48000u);
    double peak = 0.0, energy = 0.0;
    for (float x : out) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        energy += static_cast<double>(x) * x;
    }
    EXPECT_LE(peak, 1.0);
    EXPECT_GT(energy, 0.0) << "silent";
}

INSTANTIATE_TEST_SUITE_P(Factory, EveryPreset, ::testing::Range<std::size_t>(0, kPresetCount),
                         [](const auto& info) {
                             std::string n;
                             for (char c : PRESETS[info.param].name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n + "_" + std::to_string(info.param);
                         });

TEST(RenderPlan, NotesBecomeKeyEventsAtExactFrames) {
    Options o;
    o.rate = 44100.0;
    o.arp = true;
    o.notes = {{60, 0.5, 0.25, 1.0f}, {62, 0.1, 1.0, 0.5f}};
    const std::vector<TimedCmd> cmds = build_commands(o, P::init());
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(cmds[0].cmd.kind, CmdKind::LoadPatch);
    EXPECT_EQ(cmds[1].cmd.kind, CmdKind::Arp);
    EXPECT_EQ(cmds[2].frame, 4410u);
    EXPECT_EQ(cmds[2].cmd.note, 62);
    EXPECT_EQ(cmds[3].frame, 22050u);
    EXPECT_EQ(cmds[3].cmd.kind, CmdKind::KeyDown);
    EXPECT_EQ(cmds[4].frame, 33075u);
    EXPECT_EQ(cmds[4].cmd.kind, CmdKind::KeyUp);
    EXPECT_EQ(cmds[5].frame, 48510u);
    for (TimedCmd c : cmds) c.cmd.free_payload();
}

TEST(RenderPlan, KeyDownLandsOnItsFrame) {
    // A note at 0.01 s starts its voice at exactly 480 / 48000 s although 480 is not a block boundary.
    Options o;
    o.notes = {{60, 0.01, 0.2, 1.0f}};
    const std::vector<TimedCmd> cmds = build_commands(o, P::init());
    CmdQueue q;
    Engine e(48000.0, q);
    std::vector<float> out(2 * 1000);
    render_into(e, cmds, out);
    ASSERT_EQ(e.voice_count(), 1u);
    EXPECT_DOUBLE_EQ(e.voice(0).start, 480.0 / 48000.0);
    for (std::size_t i = 0; i < 2 * 480; ++i) ASSERT_EQ(out[i], 0.0f) << i;  // silent before the key
}

TEST(RenderCode, InitPatchWithOneEdit) {
    Options o;
    o.command = Command::Code;
    o.source = Source::Preset;
    o.source_value = "Init Patch";
    o.sets = {{"lvl2", "45"}};
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    const LoadedPatch& lp = std::get<LoadedPatch>(loaded);
    EXPECT_EQ(patch_to_code(lp.patch, lp.name), "eyJsdmwyIjo0NSwibmFtZSI6IkluaXQgUGF0Y2gifQ");
}

TEST(RenderCode, CodeRoundTripsThroughTheLoader) {
    P p = P::init();
    apply_preset(p, PRESETS[5]);
    Options o;
    o.source = Source::Code;
    o.source_value = patch_to_code(p, "x");
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    EXPECT_EQ(std::get<LoadedPatch>(loaded).patch, p);
    EXPECT_EQ(std::get<LoadedPatch>(loaded).name, "x");
}

struct LoadError {
    const char* name;
    Source source;
    const char* value;
    std::vector<std::pair<std::string, std::string>> sets;
    const char* fragment;
};

class LoadErrors : public ::testing::TestWithParam<LoadError> {};

TEST_P(LoadErrors, AreReportedNotThrown) {
    Options o;
    o.source = GetParam().source;
    o.source_value = GetParam().value;
    o.sets = GetParam().sets;
    const auto r = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(GetParam().fragment), std::string::npos) << std::get<std::string>(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadErrors,
    ::testing::Values(LoadError{"UnknownPreset", Source::Preset, "No Such Sound", {}, "unknown preset"},
                      LoadError{"BadCode", Source::Code, "!!!not-a-code", {}, "unreadable patch code"},
                      LoadError{"MissingFile", Source::PatchFile, "/nonexistent/p.json", {}, "cannot read"},
                      LoadError{"UnknownKey", Source::Default, "", {{"loudness", "3"}}, "unknown parameter"},
                      LoadError{"NotANumber", Source::Default, "", {{"lvl2", "high"}}, "needs a number"},
                      LoadError{"BadChoice", Source::Default, "", {{"fltType", "comb"}}, "not accepted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderPatchFile, JsonObjectIsSanitised) {
    const auto r = patch_from_json(R"({"name":"Mine","params":{"lvl2":250,"cutoff":900,"bogus":1,"fltType":"comb"}})");
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(r));
    const LoadedPatch& lp = std::get<LoadedPatch>(r);
    EXPECT_EQ(lp.name, "Mine");
    EXPECT_EQ(lp.patch.num(Key::cutoff), 900.0);
    EXPECT_LE(lp.patch.num(Key::lvl2), 100.0);
    EXPECT_EQ(lp.patch.str_(Key::fltType), P::init().str_(Key::fltType));
    EXPECT_TRUE(std::holds_alternative<std::string>(patch_from_json("[1,2]")));
}

#ifdef TESSAPHON_RENDER_EXE
struct ToolRun {
    int status;
    std::string err;
};

ToolRun run_tool(std::vector<std::string> args) {
    const std::filesystem::path err_path =
        std::filesystem::temp_directory_path() / ("tessaphon-render-err-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {TESSAPHON_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ToolRun r{-1, {}};
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(err_path);
    std::getline(in, r.err, '\0');
    std::filesystem::remove(err_path);
    return r;
}

TEST(RenderTool, ErrorsAreOneLineAndNonZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"render", "--preset", "No Such Sound", "-o", "/tmp/x.wav"},
        {"render", "--code", "@@@", "-o", "/tmp/x.wav"},
        {"render", "--notes", "C4@0+0.1", "-o", "/nonexistent-dir/x.wav"},
        {"frobnicate"}};
    for (const auto& args : cases) {
        const ToolRun r = run_tool(args);
        EXPECT_NE(r.status, 0) << args[0];
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST(RenderTool, WritesSixteenBitWavOfTheRequestedLength) {
    const std::filesystem::path wav =
        std::filesystem::temp_directory_path() / ("tessaphon-render-" + std::to_string(::getpid()) + ".wav");
    const ToolRun r = run_tool({"render", "--preset", "Init Patch", "--notes", "A4@0+0.2", "--seconds", "0.5", "--pcm16", "-o",
                            wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 24000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    std::vector<short> s(48000);
    EXPECT_EQ(sf_read_short(f, s.data(), 48000), 48000);
    sf_close(f);
    std::filesystem::remove(wav);
    int peak = 0;
    for (short x : s) peak = std::max(peak, std::abs(static_cast<int>(x)));
    EXPECT_GT(peak, 100);
}
#endif

}  // namespace
}  // namespace tessaphon::cli
