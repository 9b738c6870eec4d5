// The renderer path end to end: every factory preset plays a note cleanly; patch codes; the tool's exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/patch_source.h"
#include "engine/engine.h"
#include "cli/render_plan.h"
#include "state/codes.h"
#include "state/presets.h"

// Tests the renderer at two levels. The first group works in-process: it fills an Options, loads a
// patch with load_patch, then renders it or inspects the command list. The second group exists
// when TESSAPHON_RENDER_EXE is defined: run_tool forks and executes that program, and the tests
// judge its exit status, ending signal, stderr and the files it leaves in a scratch folder.
// load_patch returns a variant of patch or error text, so tests assert which one it holds before
// reading it. environ is declared here because run_tool passes it on to execve.
extern char** environ;

namespace tessaphon::cli {
namespace {

// The parameter is an index into PRESETS, and the suite runs from 0 to kPresetCount, so an added
// preset is covered without touching the test.
class EveryPreset : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryPreset, RendersANoteWithoutNanOrClipping) {
    Options o;
    o.command = Command::Render;
    o.source = Source::Preset;
    o.source_value = std::string(PRESETS[GetParam()].name);
    // The second and third fields are start and length in seconds: both notes begin at 0.05 and
    // are let go at 0.65, which leaves 0.35 s of the one-second render for the release.
    o.notes = {{57, 0.05, 0.6, 1.0f}, {64, 0.05, 0.6, 0.8f}};
    o.seconds = 1.0;
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    const std::vector<float> out = render_performance(o, std::get<LoadedPatch>(loaded).patch);
    // The output is interleaved stereo, two samples for each of the 48000 frames in one second at
    // the default rate.
    ASSERT_EQ(out.size(), 2u * 48000u);
    double peak = 0.0, energy = 0.0;
    for (float x : out) {
        // This must come before the peak: std::max keeps the old peak when compared with a NaN, so
        // the peak check alone would not notice one.
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        energy += static_cast<double>(x) * x;
    }
    EXPECT_LE(peak, 1.0);
    // An all-zero render would pass the peak limit, so the energy sum rules out silence.
    EXPECT_GT(energy, 0.0) << "silent";
}

INSTANTIATE_TEST_SUITE_P(Factory, EveryPreset, ::testing::Range<std::size_t>(0, kPresetCount),
                         [](const auto& info) {
                             // GoogleTest wants unique parameter names made of letters, digits and
                             // underscores. Other characters are dropped and the index is
                             // appended, so two presets whose names reduce to the same letters
                             // still differ.
                             std::string n;
                             // isalnum is undefined for negative values, hence the cast to
                             // unsigned char for names with bytes above 127.
                             for (char c : PRESETS[info.param].name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n + "_" + std::to_string(info.param);
                         });

// The notes are listed out of time order on purpose. Note 62 starts at 0.1 s, frame 4410, ahead of
// note 60 at 0.5 s, frame 22050. The key-ups follow at 0.5 + 0.25 = 0.75 s, frame 33075, and 0.1 +
// 1.0 = 1.1 s, frame 48510.
TEST(RenderPlan, NotesBecomeKeyEventsAtExactFrames) {
    Options o;
    o.rate = 44100.0;
    o.arp = true;
    o.notes = {{60, 0.5, 0.25, 1.0f}, {62, 0.1, 1.0, 0.5f}};
    const std::vector<TimedCmd> cmds = build_commands(o, P::init());
    // One patch load, one arpeggiator switch and a down and an up for each of two notes make six.
    // The set-up commands must come before the keys they affect.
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
    // No engine takes these commands over, so the test releases their payloads itself.
    for (TimedCmd c : cmds) c.cmd.free_payload();
}

TEST(RenderPlan, KeyDownLandsOnItsFrame) {
    // A note at 0.01 s starts its voice at exactly 480 / 48000 s although 480 is not a block boundary.
    Options o;
    o.notes = {{60, 0.01, 0.2, 1.0f}};
    const std::vector<TimedCmd> cmds = build_commands(o, P::init());
    CmdQueue q;
    // The queue is declared before the engine that is built on it, so it is destroyed after it.
    Engine e(48000.0, q);
    // A thousand stereo frames end long before the key-up at 0.21 s, frame 10080, so the voice is
    // still present when it is examined.
    std::vector<float> out(2 * 1000);
    render_into(e, cmds, out);
    ASSERT_EQ(e.voice_count(), 1u);
    // Frame 480 is 3.75 blocks of 128 frames, so a start rounded to a block edge would miss this
    // value.
    EXPECT_DOUBLE_EQ(e.voice(0).start, 480.0 / 48000.0);
    for (std::size_t i = 0; i < 2 * 480; ++i) ASSERT_EQ(out[i], 0.0f) << i;  // silent before the key
}

// Compares against the literal code text. A changed encoding would break codes already handed out,
// yet could still pass the round trip below, where encoder and decoder change together.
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
    // The preset is laid over the initial patch, giving the code many edited values to carry.
    // Index 5 needs at least six presets.
    apply_preset(p, PRESETS[5]);
    Options o;
    o.source = Source::Code;
    o.source_value = patch_to_code(p, "x");
    const auto loaded = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<LoadedPatch>(loaded));
    // The whole patch is compared, so a parameter lost or rounded by the code shows up here.
    EXPECT_EQ(std::get<LoadedPatch>(loaded).patch, p);
    EXPECT_EQ(std::get<LoadedPatch>(loaded).name, "x");
}

// One failing load: where the patch comes from, the overrides applied to it, and a fragment the
// error text must contain. The fragment keeps the test independent of the full wording.
struct LoadError {
    const char* name;
    Source source;
    const char* value;
    std::vector<std::pair<std::string, std::string>> sets;
    const char* fragment;
};

class LoadErrors : public ::testing::TestWithParam<LoadError> {};

// Bad input has to come back as the string alternative of the result; an exception leaving
// load_patch would fail the test.
TEST_P(LoadErrors, AreReportedNotThrown) {
    Options o;
    o.source = GetParam().source;
    o.source_value = GetParam().value;
    o.sets = GetParam().sets;
    const auto r = load_patch(o);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find(GetParam().fragment), std::string::npos) << std::get<std::string>(r);
}

// The first three rows fail while the patch is being fetched. The last three start from the
// default patch and fail on one override: an unknown key, a value that is no number and a choice
// outside the list.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadErrors,
    ::testing::Values(LoadError{"UnknownPreset", Source::Preset, "No Such Sound", {}, "unknown preset"},
                      LoadError{"BadCode", Source::Code, "!!!not-a-code", {}, "unreadable patch code"},
                      LoadError{"MissingFile", Source::PatchFile, "/nonexistent/p.json", {}, "cannot read"},
                      LoadError{"UnknownKey", Source::Default, "", {{"loudness", "3"}}, "unknown parameter"},
                      LoadError{"NotANumber", Source::Default, "", {{"lvl2", "high"}}, "needs a number"},
                      LoadError{"BadChoice", Source::Default, "", {{"fltType", "comb"}}, "not accepted"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON input is repaired where an override is refused. The cutoff of 900 is kept, a level of 250
// is brought down to 100 or less, the unknown key is ignored, and "comb" falls back to the initial
// filter type, although the same value given as an override is an error. JSON that is not an
// object still gives an error string.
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
    int status;       // exit status, -1 when ended by a signal
    // The captured stderr text with its line breaks, which the one-line checks rely on.
    std::string err;
    int signal = 0;   // the signal that ended it, if any
};

// Conditions for one run. The limits are applied in the child after the fork, so the test process
// itself stays unrestricted.
struct ToolLimits {
    rlim_t file_size = RLIM_INFINITY;      // bytes: writes past it fail with EFBIG, as on a full disk
    rlim_t address_space = RLIM_INFINITY;  // bytes: allocations past it fail
    bool keep_sigxfsz = false;             // leave SIGXFSZ at its default (the tool must cope itself)
    // Zero sends nothing. A non-zero value needs watch_dir as well, because that folder is polled
    // before sending.
    int stop_with = 0;                     // a signal sent once the hidden temporary file exists
    std::filesystem::path watch_dir;       // where that file appears
};

// Runs the renderer with stdout discarded and stderr captured.
ToolRun run_tool(std::vector<std::string> args, const ToolLimits& lim);
// Shorthand for runs that need at most a file-size limit. The declaration above lets it call the
// full version defined further down.
ToolRun run_tool(std::vector<std::string> args, rlim_t file_size_limit = RLIM_INFINITY) {
    ToolLimits lim;
    lim.file_size = file_size_limit;
    return run_tool(std::move(args), lim);
}

// directory_iterator leaves out "." and "..", so a leading dot here means a real hidden file.
bool has_hidden_file(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".")) return true;
    return false;
}

// Forks, redirects and limits the child, then executes the tool. The parent waits, splits the wait
// status into exit code or signal, reads the captured stderr and deletes its file.
ToolRun run_tool(std::vector<std::string> args, const ToolLimits& lim) {
    const rlim_t file_size_limit = lim.file_size;
    // The process id keeps parallel test processes apart. Calls within one process share the path,
    // so they must run one after another.
    const std::filesystem::path err_path =
        std::filesystem::temp_directory_path() / ("tessaphon-render-err-" + std::to_string(::getpid()));
    std::vector<std::string> all = {TESSAPHON_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, so that vector must not change from here on.
    // execve also requires the closing null pointer.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Status stays -1 if the fork fails, which no test accepts as a result.
    ToolRun r{-1, {}};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        // Exit code 127 marks a child that never became the tool, here as well as after a failed
        // execve; the out-of-memory test relies on telling it apart.
        if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0) ::_exit(127);
        if (file_size_limit != RLIM_INFINITY) {
            // An ignored signal stays ignored across execve, so the tool inherits this setting.
            if (!lim.keep_sigxfsz) ::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
            // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
            // Resource limits also survive execve.
            const rlimit limit{file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Set as the last step before execve, so that the redirections are already in place when
        // memory becomes scarce.
        if (lim.address_space != RLIM_INFINITY) {
            const rlimit limit{lim.address_space, lim.address_space};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    if (pid > 0) {
        int st = 0;
        // A signal sent straight after the fork could arrive before the temporary exists, and its
        // removal would go untested.
        if (lim.stop_with != 0) {
            // Poll for the temporary file (at most 20 s), then stop the render mid-way.
            for (int i = 0; i < 2000 && !has_hidden_file(lim.watch_dir) && ::waitpid(pid, &st, WNOHANG) == 0; ++i)
                ::usleep(10000);
            ::kill(pid, lim.stop_with);
        }
        ::waitpid(pid, &st, 0);
        // A process either exits or is ended by a signal, so just one of these two fields carries
        // a result.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    }
    std::ifstream in(err_path);
    // With NUL as the delimiter, getline reads past line breaks and takes in the whole text.
    std::getline(in, r.err, '\0');
    std::filesystem::remove(err_path);
    return r;
}

// A scratch folder per test, removed afterwards.
class RenderOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tessaphon-render-out-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Hidden entries are counted too. A result of 1 therefore means that the output file is alone
    // and no temporary remains beside it.
    std::size_t files() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
    }
    // The stream is a temporary and closes at the end of the statement, so the text is written out
    // before the tool starts.
    static void write_text(const std::string& p, const char* text) { std::ofstream(p) << text; }
    static std::string read_text(const std::string& p) {
        std::ifstream in(p);
        std::string s;
        std::getline(in, s, '\0');
        return s;
    }
    std::filesystem::path dir_;
};

TEST_F(RenderOutput, FailedWriteKeepsTheOldFileAndLeavesNoPartialFile) {
    const std::string out = path("take.wav");
    write_text(out, "the take worth keeping");
    // Three seconds are 144000 stereo frames, or 576000 bytes even at two bytes a sample, so the
    // 200000-byte limit is hit in the middle of writing.
    const ToolRun r = run_tool({"render", "--notes", "C4@0+1", "--seconds", "3", "-o", out}, 200000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("write failed: the file would pass the file-size limit; render fewer seconds"), std::string::npos)
        << r.err;
    // The first line break must be the last character, which means exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(read_text(out), "the take worth keeping");
    EXPECT_EQ(files(), 1u) << "the temporary file must be removed";
}

// The file-size signal (SIGXFSZ) used to kill the render and leave its hidden temporary behind.
TEST_F(RenderOutput, FileSizeLimitWithTheDefaultSignalStillEndsInWords) {
    const std::string out = path("take.wav");
    write_text(out, "the take worth keeping");
    ToolLimits lim;
    lim.file_size = 200000;
    lim.keep_sigxfsz = true;
    const ToolRun r = run_tool({"render", "--notes", "C4@0+1", "--seconds", "3", "-o", out}, lim);
    // The default action of SIGXFSZ ends the process. No signal and status 1 together show that
    // the tool handled the limit and reported it.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("file-size limit"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(out), "the take worth keeping");
    EXPECT_EQ(files(), 1u) << "the temporary file must be removed";
}

// Ctrl-C, SIGTERM or a closed terminal in the middle of a render: the process still ends by that
// signal, the old file stays as it was and the hidden temporary beside it is gone.
class RenderInterrupted : public RenderOutput, public ::testing::WithParamInterface<int> {};

TEST_P(RenderInterrupted, RemovesTheTemporaryAndKeepsTheOldFile) {
    const std::string out = path("take.wav");
    write_text(out, "the take worth keeping");
    ToolLimits lim;
    lim.stop_with = GetParam();
    lim.watch_dir = dir_;
    // Ten minutes of sound keep the render busy long enough for the signal to arrive while it is
    // still writing.
    const ToolRun r = run_tool({"render", "--notes", "C4@0+600", "--seconds", "600", "-o", out}, lim);
    EXPECT_EQ(r.signal, GetParam()) << r.err;
    EXPECT_EQ(read_text(out), "the take worth keeping");
    EXPECT_EQ(files(), 1u) << "the hidden temporary must be removed";
}

// sigabbrev_np is a GNU extension that gives INT, TERM and HUP, which are valid as test names.
INSTANTIATE_TEST_SUITE_P(Signals, RenderInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Under an address-space limit the render either finishes or says "out of memory" with status 1:
// never a crash, never a temporary left behind, and an existing file is kept. Limits step through
// the range where the engine, the patch and the libraries run out one after the other.
TEST_F(RenderOutput, OutOfMemorySaysSoAndLeavesNothingBehind) {
    const std::string out = path("take.wav");
    int said_out_of_memory = 0, finished = 0;
    // Runs from 8 to 158 MB in steps of 6, 26 runs in all; the shift by 20 below turns megabytes
    // into bytes.
    for (rlim_t mb = 8; mb <= 160; mb += 6) {
        // Written anew each round, because a run that finishes replaces it with a WAV file.
        write_text(out, "keep");
        ToolLimits lim;
        lim.address_space = mb << 20;
        const ToolRun r = run_tool({"render", "--notes", "C4@0+0.2", "--seconds", "0.3", "-o", out}, lim);
        EXPECT_EQ(r.signal, 0) << mb << " MB: " << r.err;
        if (r.status == 0) {
            ++finished;
            EXPECT_EQ(files(), 1u) << mb << " MB";
            continue;
        }
        if (r.status == 127) continue;  // the loader itself could not start the program
        EXPECT_EQ(r.status, 1) << mb << " MB: " << r.err;
        // Other messages with status 1 are tolerated, since a library may fail first in its own
        // way; just this wording is counted.
        if (r.err.find("out of memory: close other programs") != std::string::npos) ++said_out_of_memory;
        EXPECT_EQ(read_text(out), "keep") << mb << " MB";
        EXPECT_EQ(files(), 1u) << mb << " MB: " << r.err;
    }
    // Both outcomes must occur at least once. Otherwise the loop could pass with runs that never
    // started, or with limits too generous to matter.
    EXPECT_GT(said_out_of_memory, 0);
    EXPECT_GT(finished, 0);
}

// Refused arguments end with status 2, unlike failures during the work, which end with 1.
TEST_F(RenderOutput, RefusedArgumentsNeverTouchTheFile) {
    const std::string out = path("take.wav");
    write_text(out, "keep");
    // Each string overdoes one field: start, length, octave. The octave is 2^30 + 4, and twelve
    // times 2^30 is 3 x 2^32, so 32-bit arithmetic would wrap round to an ordinary C4 and accept
    // it.
    for (const char* notes : {"C4@1e300+1", "C4@0+1e15", "C1073741828@0+0.2"}) {
        const ToolRun r = run_tool({"render", "--notes", notes, "-o", out});
        EXPECT_EQ(r.status, 2) << notes;
    }
    // 1e-320 is greater than zero but far shorter than one frame, so a plain test for a positive
    // number would let it through.
    EXPECT_EQ(run_tool({"render", "--seconds", "1e-320", "-o", out}).status, 2);
    // That is 3600 x 384000 = 1,382,400,000 frames, over 5.5 billion bytes even as 16-bit stereo,
    // more than a 32-bit size can hold.
    EXPECT_EQ(run_tool({"render", "--seconds", "3600", "--rate", "384000", "-o", out}).status, 2);
    EXPECT_EQ(run_tool({"render", "--at", "1:set cutoff=loud", "-o", out}).status, 2);
    EXPECT_EQ(read_text(out), "keep");
    EXPECT_EQ(files(), 1u);
}

TEST_F(RenderOutput, SuccessReplacesTheFileWhole) {
    const std::string out = path("take.wav");
    write_text(out, "old");
    // Mode 0640 is set explicitly so that a new file with its own default mode would be noticed
    // after the replacement.
    std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read);
    const ToolRun r = run_tool({"render", "--notes", "A4@0+0.1", "--at", "0.05:panic", "--seconds", "0.25", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // libsndfile expects a zeroed format field when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // 0.25 s at 48000 Hz is 12000 frames; the panic at 0.05 s silences the sound but must not
    // shorten the file.
    EXPECT_EQ(info.frames, 12000);
    sf_close(f);
    EXPECT_EQ(files(), 1u);
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read)
        << "an existing file keeps its permissions";
}

TEST_F(RenderOutput, RefusesToReplaceAFolder) {
    // The arguments are well formed, so the refusal comes from the output step with status 1.
    const ToolRun r = run_tool({"render", "--seconds", "0.1", "-o", dir_.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir_));
    EXPECT_EQ(files(), 0u);
}

TEST(RenderTool, ErrorsAreOneLineAndNonZero) {
    // Two cases carry a raw line break, one in the notes and one in the path. Echoing either
    // unchanged would spread the message over several lines.
    const std::vector<std::vector<std::string>> cases = {
        {"render", "--preset", "No Such Sound", "-o", "/tmp/x.wav"},
        {"render", "--code", "@@@", "-o", "/tmp/x.wav"},
        {"render", "--notes", "C4@0+0.1", "-o", "/nonexistent-dir/x.wav"},
        {"frobnicate"},
        {"render", "--notes", "C4\n@0+1\x1b[2J", "-o", "/tmp/x.wav"},
        {"render", "--seconds", "0.1", "-o", "/nonexistent-dir/new\nline.wav"}};
    for (const auto& args : cases) {
        const ToolRun r = run_tool(args);
        EXPECT_NE(r.status, 0) << args[0];
        // An empty message would pass the next check: find returns npos, and 0 - 1 wraps round to
        // that same value.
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
    // 24000 frames of two channels make 48000 samples.
    std::vector<short> s(48000);
    EXPECT_EQ(sf_read_short(f, s.data(), 48000), 48000);
    sf_close(f);
    std::filesystem::remove(wav);
    int peak = 0;
    for (short x : s) peak = std::max(peak, std::abs(static_cast<int>(x)));
    // A peak above 100 out of 32767 shows that the scaling to 16 bits left audible sound.
    EXPECT_GT(peak, 100);
}
#endif

}  // namespace
}  // namespace tessaphon::cli
