// The installed plugin through a lilv host: its ports against the catalogue, its sound against
// the offline renderer, state and presets key by key, and real-time safety of run().
#include <gtest/gtest.h>
#include <sndfile.h>

#include <lv2/patch/patch.h>
#include <lv2/units/units.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "lv2/ttl_writer.h"
#include "lv2_host.h"
#include "record/scratch_dir.h"
#include "state/presets.h"
#include "support/alloc_hook.h"

namespace tessaphon::test {
namespace {

// Checks the installed plugin from the host's side: port descriptions, sound, saved state,
// presets, tempo, block sizes, sample rates and heap use in run(). Each test makes its own
// Lv2World and one or more Lv2Instance objects, sets controls or queues events, calls run() and
// then looks at the output or at saved_patch(). Settings take effect in a run, so a test runs a
// block before it reads the patch. The sound test also starts the command-line renderer and
// compares samples; the state tests compare whole patches through expect_same_patch.
constexpr double kRate = 48000.0;


// Goes through all keys, and want decides whether a key is compared as a number or as text.
// Numbers must be equal exactly, with no tolerance. The ASSERT leaves only this function at the
// first missing key; the calling test goes on.
void expect_same_patch(const P& got, const P& want, const std::string& what) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const auto k = static_cast<Key>(i);
        ASSERT_TRUE(got.has(k)) << what << ": no " << key_name(k);
        if (want.holds_num(k)) {
            EXPECT_EQ(got.num(k), want.num(k)) << what << ": " << key_name(k);
        } else {
            EXPECT_EQ(got.str_(k), want.str_(k)) << what << ": " << key_name(k);
        }
    }
}

// ---- ports -----------------------------------------------------------------------------------

TEST(Lv2Ports, EveryCatalogueNumberIsAControlPortWithItsRangeAndChoices) {
    Lv2World w;
    // An ASSERT, because lilv writes one entry per port into the arrays below, which are sized by
    // kPortCount.
    ASSERT_EQ(lilv_plugin_get_num_ports(w.plugin), lv2::kPortCount);
    std::vector<float> mins(lv2::kPortCount), maxs(lv2::kPortCount), defs(lv2::kPortCount);
    lilv_plugin_get_port_ranges_float(w.plugin, mins.data(), maxs.data(), defs.data());
    LilvNode* unit_pred = lilv_new_uri(w.world, LV2_UNITS__unit);
    for (const Key k : lv2::port_keys()) {
        // Relies on port_of having an answer for each key that port_keys lists.
        const std::uint32_t i = *lv2::port_of(k);
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, i);
        const CatalogueRow& row = catalogue_row(k);
        EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(w.plugin, port)), row.name);
        const lv2::PortRange r = lv2::port_range(k);
        EXPECT_EQ(mins[i], r.min) << row.name;
        EXPECT_EQ(maxs[i], r.max) << row.name;
        EXPECT_EQ(defs[i], r.def) << row.name;
        // Rows with a range are also held against the catalogue itself, so a mistake inside
        // port_range shows up too. The casts are needed because lilv gives the ranges as floats.
        if (row.accept == Accept::range) {
            EXPECT_EQ(mins[i], static_cast<float>(row.lo)) << row.name;
            EXPECT_EQ(maxs[i], static_cast<float>(row.hi)) << row.name;
            EXPECT_EQ(defs[i], static_cast<float>(row.num_default)) << row.name;
        }
        // Choices: exactly the accepted values, as labelled scale points.
        LilvScalePoints* points = lilv_port_get_scale_points(w.plugin, port);
        // Stays empty for a port without scale points. As a set it merges equal labels, so a
        // repeated label makes the count below come out short.
        std::set<std::string> labels;
        LILV_FOREACH (scale_points, it, points) {
            const LilvScalePoint* p = lilv_scale_points_get(points, it);
            labels.insert(lilv_node_as_string(lilv_scale_point_get_label(p)));
            if (row.accept == Accept::str_choice) {
                // The value of a point is the index of its text: the point with value 2 must be
                // labelled str_choices[2].
                const float v = lilv_node_as_float(lilv_scale_point_get_value(p));
                EXPECT_EQ(row.str_choices[static_cast<std::size_t>(v)], lilv_node_as_string(lilv_scale_point_get_label(p)));
            }
        }
        lilv_scale_points_free(points);
        if (row.accept == Accept::str_choice) {
            EXPECT_EQ(labels, std::set<std::string>(row.str_choices.begin(), row.str_choices.end())) << row.name;
        } else if (row.accept == Accept::num_choice) {
            // For numeric choices only the number of distinct labels is compared, not their
            // values.
            EXPECT_EQ(labels.size(), row.num_choices.size()) << row.name;
        } else {
            EXPECT_TRUE(labels.empty()) << row.name;
        }
        // A unit wherever the catalogue names one the hosts know.
        LilvNodes* units = lilv_port_get_value(w.plugin, port, unit_pred);
        // A unit is expected when lv2_unit knows the row's unit, and also for any other non-empty
        // unit unless the row is a choice of texts. In the remaining cases the port must have
        // none.
        EXPECT_EQ(units != nullptr && lilv_nodes_size(units) > 0, !lv2::lv2_unit(row.unit).empty() || (!row.unit.empty() && row.accept != Accept::str_choice))
            << row.name;
        lilv_nodes_free(units);
    }
    lilv_node_free(unit_pred);
    // The two texts are patch properties the host may write.
    LilvNode* writable = lilv_new_uri(w.world, LV2_PATCH__writable);
    // The null object is a wildcard: this finds everything the plugin lists as patch:writable.
    LilvNodes* props = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(w.plugin), writable, nullptr);
    std::set<std::string> uris;
    LILV_FOREACH (nodes, it, props) uris.insert(lilv_node_as_uri(lilv_nodes_get(props, it)));
    // Compared as a whole set, so an extra writable property fails the test just as a missing one
    // does.
    EXPECT_EQ(uris, (std::set<std::string>{lv2::param_uri(Key::algoGraph), lv2::param_uri(Key::seqPat)}));
    lilv_nodes_free(props);
    lilv_node_free(writable);
}

// ---- sound against the offline renderer ------------------------------------------------------

struct Note {
    int note;
    // In seconds from the start of the performance; the end is start_s + length_s.
    double start_s, length_s;
};

// One performance that is played twice, by the renderer and by the plugin. The block is the host's
// run length; only the last run may be shorter.
struct RenderCase {
    std::string name;
    std::string preset;
    std::vector<Note> notes;
    std::uint32_t block;
    bool arp = false;
    double bpm = 0.0;  // host tempo; 0: none
    double seconds = 1.2;
};

// Gives the samples interleaved, left before right for stereo. When the file cannot be opened the
// result is empty and channels keeps its old value, so the caller sets it to 0 first and checks it
// afterwards.
std::vector<float> read_wav(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return {};
    std::vector<float> data(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    channels = info.channels;
    return data;
}

class Lv2MatchesRenderer : public ::testing::TestWithParam<RenderCase> {};

// Renders the performance with the command-line program, plays the same notes through the plugin
// in host-sized blocks, and compares the two sample by sample on both channels.
TEST_P(Lv2MatchesRenderer, SameNotesSameSamples) {
    const RenderCase& c = GetParam();
    // Rounding to the nearest frame absorbs the error of decimal seconds: 0.08 s gives frame 3840,
    // which is 30 blocks of 128.
    const auto frame_of = [](double s) { return static_cast<std::uint64_t>(std::llround(s * kRate)); };
    const std::uint64_t total = frame_of(c.seconds);

    // The renderer.
    const testing::ScratchDir scratch;
    const std::string wav = scratch.sub("render.wav");
    std::string notes;
    for (const Note& n : c.notes) {
        if (!notes.empty()) notes += ',';
        notes += std::to_string(n.note) + "@" + std::to_string(n.start_s) + "+" + std::to_string(n.length_s);
    }
    std::vector<std::string> argv = {TESSAPHON_RENDER_EXE, "render", "--preset", c.preset, "--notes", notes, "--seconds",
                                     std::to_string(c.seconds), "--rate", "48000", "-o", wav};
    if (c.arp) argv.push_back("--arp");
    if (c.bpm > 0.0) argv.insert(argv.end(), {"--bpm", std::to_string(c.bpm)});
    ASSERT_EQ(testing::run_to_end(argv, {}, std::chrono::milliseconds(120000)), 0);
    int channels = 0;
    const std::vector<float> ref = read_wav(wav, channels);
    ASSERT_EQ(channels, 2);
    // Two samples per frame: 1.2 s is 57600 frames and 115200 samples. The comparison loop indexes
    // ref up to this size, hence the ASSERT.
    ASSERT_EQ(ref.size(), 2 * total);

    // The plugin, with the preset loaded the way a host loads it.
    Lv2World w;
    Lv2Instance inst(w, kRate);
    LilvState* state = preset_state(w, c.preset);
    ASSERT_NE(state, nullptr);
    // Done before the arp control is set, because restoring writes the state's port values into
    // the same controls and could undo it.
    inst.restore(state);
    lilv_state_free(state);
    if (c.arp) inst.control("arp") = 1.0f;
    struct Ev {
        std::uint64_t frame;
        std::uint8_t status, note, vel;
    };
    std::vector<Ev> events;
    for (const Note& n : c.notes) {
        // The renderer's note list carries no velocity, so the plugin must be given the one at
        // which both sound equally loud.
        events.push_back({frame_of(n.start_s), 0x90, static_cast<std::uint8_t>(n.note), 127});
        events.push_back({frame_of(n.start_s + n.length_s), 0x80, static_cast<std::uint8_t>(n.note), 0});
    }
    // The events were pushed note by note, but the sequence needs them in time order: in the first
    // case note 64 starts at 0.32 s, before note 60 ends at 0.48 s. Events on the same frame keep
    // the order they were pushed in.
    std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) { return a.frame < b.frame; });
    std::size_t next = 0;
    for (std::uint64_t pos = 0; pos < total;) {
        // The last run takes what is left: 57600 frames in blocks of 1024 are 56 full runs and one
        // of 256.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.block, total - pos));
        // Sent once, ahead of the notes of the first block, so the tempo is known before the first
        // note arrives.
        if (pos == 0 && c.bpm > 0.0) inst.tempo(0, c.bpm, 1.0);
        // Takes the events from pos up to but not including pos + n; one exactly at pos + n opens
        // the next block. next only moves forward, which works because the events are sorted.
        while (next < events.size() && events[next].frame < pos + n) {
            // The plugin expects frames counted from the start of the block. Frame 15360 with
            // blocks of 1024 is offset 0 of the sixteenth run.
            inst.midi(static_cast<std::uint32_t>(events[next].frame - pos), events[next].status, events[next].note, events[next].vel);
            ++next;
        }
        inst.run(n);
        pos += n;
    }

    double peak = 0.0, worst = 0.0;
    // The value total stands for "none found". Only the left channel is searched for it, while
    // worst covers both.
    std::uint64_t first_bad = total;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (first_bad == total && std::abs(static_cast<double>(ref[2 * i]) - inst.left[i]) > 1e-6) first_bad = i;
        peak = std::max({peak, std::abs(static_cast<double>(ref[2 * i])), std::abs(static_cast<double>(ref[2 * i + 1]))});
        worst = std::max({worst, std::abs(static_cast<double>(ref[2 * i]) - inst.left[i]),
                          std::abs(static_cast<double>(ref[2 * i + 1]) - inst.right[i])});
    }
    EXPECT_GT(peak, 0.01) << "the performance must be audible";
    // The limit of 1e-6 is -120 dBFS. The floor of 1e-30 keeps log10 away from zero when the two
    // are identical.
    EXPECT_LE(worst, 1e-6) << "largest difference " << 20.0 * std::log10(std::max(worst, 1e-30)) << " dBFS, first at frame "
                           << first_bad;
}

INSTANTIATE_TEST_SUITE_P(
    Performances, Lv2MatchesRenderer,
    // Note times on the engine's 128-frame block grid (multiples of 1/375 s) and host blocks of
    // whole engine blocks: per-block decisions (the reverb's new impulse, arpeggiator look-ahead)
    // then fall on the same frames as in the renderer, which starts a block at every command.
    ::testing::Values(RenderCase{"InitPatchBlock256", "Init Patch", {{60, 0.08, 0.4}, {64, 0.32, 0.56}}, 256},
                      RenderCase{"EPianoChordBlock384", "Lo-Fi E-Piano", {{60, 0.0, 0.64}, {64, 0.16, 0.48}, {67, 0.32, 0.48}}, 384},
                      RenderCase{"BellWithReverbRebuildBlock1024", "Cathedral Bell", {{72, 0.32, 0.32}}, 1024},
                      RenderCase{"ArpAtHostTempo", "Init Patch", {{60, 0.0, 0.8}, {67, 0.0, 0.8}}, 512, true, 150.0}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

// ---- state and presets -----------------------------------------------------------------------

TEST(Lv2State, WholePatchRoundTripsThroughSessionFileExactly) {
    Lv2World w;
    // In this mode the worker's jobs run after run() returns, so the texts sent below take effect
    // later than the block that carries them.
    Lv2Instance a(w, kRate, WorkerMode::after_run);
    a.control("cutoff") = 1234.5678f;
    a.control("ratio2") = 3.53f;
    a.control("mode") = 2.0f;    // "both"
    a.control("algo") = 4.0f;
    a.control("arpOct") = 2.6f;  // snaps to 3
    a.control("tilt") = -2.25f;
    // Lets the plugin pick up the port values before the texts are sent.
    a.run(64);
    const std::string graph = R"({"a":"c1","e":[[2,1],[3,1],[4,3]],"c":[1],"l":[{"o":[4],"d":37}]})";
    const std::string steps = R"([{"n":3,"g":1,"a":1,"s":0,"r":1},{"n":-5,"g":0,"a":0,"s":1,"r":2}])";
    a.set_text(0, Key::algoGraph, graph);
    a.set_text(10, Key::seqPat, steps);
    a.run(64);
    a.run(64);  // the checked texts arrive from the worker
    const P before = a.saved_patch();
    EXPECT_EQ(before.str_(Key::mode), "both");
    EXPECT_EQ(before.num(Key::arpOct), 3.0);
    // The port carries a float, so the double to expect is that float widened, not 1234.5678
    // itself.
    EXPECT_EQ(before.num(Key::cutoff), static_cast<double>(1234.5678f));
    EXPECT_EQ(before.num(Key::fb), 37.0) << "a routing brings its loop depth";
    // Makes sure both texts have left their defaults; otherwise a restore that lost them could
    // still compare equal.
    EXPECT_NE(before.str_(Key::algoGraph), P::init().str_(Key::algoGraph));
    EXPECT_NE(before.str_(Key::seqPat), P::init().str_(Key::seqPat));
    // The plugin told its UI the texts it now holds.
    EXPECT_EQ(a.notified_texts.count(lv2::param_uri(Key::seqPat)), 1u);

    const testing::ScratchDir scratch;
    const std::string dir = scratch.sub("session");
    // With a directory given, the state returned has been written to a file and read back, so the
    // text form is tested as well.
    LilvState* state = a.save_state(dir);
    ASSERT_NE(state, nullptr);
    // A fresh instance, so what it holds after the restore can only come from the state or from
    // its defaults.
    Lv2Instance b(w, kRate);
    b.restore(state);
    lilv_state_free(state);
    b.run(64);
    expect_same_patch(b.saved_patch(), before, "restored session");
    // The control value travels in the state beside the plugin's own properties and must return to
    // the port as the same float.
    EXPECT_EQ(b.control("cutoff"), 1234.5678f);
}

TEST(Lv2State, FractionalValuesSurviveAsDoubles) {
    // Fractions a 32-bit port cannot carry, set through a restored state, come back bit for bit.
    Lv2World w;
    P patch = P::init();
    // Near 1234 neighbouring floats lie about 0.00012 apart, so a value that passed through a
    // float would come back as plain 1234.
    patch.set_num(Key::cutoff, 1234.000000123);
    patch.set_num(Key::det, 14.1);
    patch.set_num(Key::fb, 40.5);
    // Numbers as atom doubles (as another host or an older version might store them), through
    // the state interface directly.
    Lv2Instance b(w, kRate);
    // Holds the value last handed out as well as the source: the pointer that retrieve returns has
    // to stay good after the lambda ends. The next call overwrites it.
    struct Ctx {
        Lv2World* w;
        const P* p;
        double num;
        std::string str;
    } ctx{&w, &patch, 0.0, {}};
    const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(b.instance, LV2_STATE__interface));
    auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
        auto* c = static_cast<Ctx*>(h);
        const std::string uri = c->w->uri_of(key);
        // Cuts the prefix off to get the key's name; the keys asked for are taken to start with
        // it.
        const auto k = find_key(uri.substr(lv2::kParamPrefix.size()));
        // Null tells the plugin that the state has no such property.
        if (!k) return nullptr;
        *flags = LV2_STATE_IS_POD;
        if (c->p->holds_num(*k)) {
            c->num = c->p->num(*k);
            *size = sizeof(double);
            *type = c->w->urid(LV2_ATOM__Double);
            return &c->num;
        }
        // A copy in ctx, so that c_str() outlives this call. The size given includes the
        // terminating null, as an atom String requires.
        c->str = c->p->str_(*k);
        *size = c->str.size() + 1;
        *type = c->w->urid(LV2_ATOM__String);
        return c->str.c_str();
    };
    // Goes past lilv, so no port value changes. The ports still show their defaults, and the run
    // that follows must not let them replace the restored fractions.
    ASSERT_EQ(iface->restore(lilv_instance_get_handle(b.instance), retrieve, &ctx, 0, nullptr), LV2_STATE_SUCCESS);
    b.run(32);
    expect_same_patch(b.saved_patch(), patch, "restored fractions");
}

TEST(Lv2Presets, EveryFactoryPresetLoadsAsTheAppLoadsIt) {
    Lv2World w;
    for (const Preset& preset : PRESETS) {
        // A new instance for each preset, so nothing carries over from the one before.
        Lv2Instance inst(w, kRate);
        // A kept performance setting of the user's must survive the preset.
        inst.control("arpDiv") = 0.0f;  // "1/4"
        // The plugin has to take over the arpDiv port before the preset arrives, otherwise there
        // would be no setting to keep.
        inst.run(16);
        LilvState* state = preset_state(w, preset.name);
        ASSERT_NE(state, nullptr) << preset.name;
        EXPECT_STREQ(lilv_state_get_label(state), std::string(preset.name).c_str());
        inst.restore(state);
        lilv_state_free(state);
        inst.run(16);
        P want = P::init();
        want.set_str(Key::arpDiv, "1/4");
        // The expected patch is built by applying the preset to an initial patch that already has
        // the changed arpDiv, so apply_preset itself says what is kept and what is replaced.
        apply_preset(want, preset);
        expect_same_patch(inst.saved_patch(), want, std::string(preset.name));
        // The ports show the preset too, so the host's knobs and the sound agree.
        for (const Key k : lv2::port_keys()) {
            // Text values become the number their port carries, numbers the float that the port
            // can hold. A key without a port value would have nothing to dereference here, so each
            // listed key must have one.
            const std::optional<float> v = want.holds_num(k) ? lv2::port_value(k, want.num(k)) : lv2::port_value(k, want.str_(k));
            EXPECT_EQ(inst.control(std::string(key_name(k))), *v) << preset.name << " " << key_name(k);
        }
    }
}

// ---- host tempo, block sizes, sample rates ---------------------------------------------------

TEST(Lv2HostTime, HostTempoBecomesThePatchTempoWithinTheRange) {
    Lv2World w;
    Lv2Instance inst(w, kRate);
    inst.tempo(0, 97.5, 1.0);
    inst.run(64);
    EXPECT_EQ(inst.saved_patch().num(Key::arpBpm), 97.5);
    inst.control("arpBpm") = 200.0f;  // the host's tempo leads while it is known
    // 400 lies above the range and must end at 240. That result also shows that the 200 on the
    // port was not used.
    inst.tempo(10, 400.0, 1.0);
    inst.run(64);
    EXPECT_EQ(inst.saved_patch().num(Key::arpBpm), 240.0);
}

// Plays one held A4 for 0.6 s in runs of the given size and returns the left channel. World and
// instance are new on each call, so two results differ only by the arguments. An empty preset name
// leaves the plugin at its defaults.
std::vector<float> play_at(std::uint32_t block, double rate, std::string_view preset = {}) {
    Lv2World w;
    Lv2Instance inst(w, rate);
    if (!preset.empty()) {
        LilvState* state = preset_state(w, preset);
        inst.restore(state);
        lilv_state_free(state);
    }
    const auto total = static_cast<std::uint32_t>(0.6 * rate);
    for (std::uint32_t pos = 0; pos < total;) {
        // At 48 kHz the total is 28800 frames; blocks of 8192 give three full runs and one of
        // 4224.
        const std::uint32_t n = std::min(block, total - pos);
        if (pos == 0) inst.midi(0, 0x90, 69, 100);
        inst.run(n);
        pos += n;
    }
    return inst.left;
}

TEST(Lv2Blocks, AnyBlockSizeGivesTheSameSound) {
    const std::vector<float> ref = play_at(128, kRate);
    // One frame at a time, a size that does not divide the engine's 128-frame block, and one far
    // larger than it.
    for (const std::uint32_t block : {1u, 37u, 8192u}) {
        const std::vector<float> got = play_at(block, kRate);
        // Equal lengths are needed before the loop reads both vectors by the same index.
        ASSERT_EQ(got.size(), ref.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(got[i]) - ref[i]));
        EXPECT_LE(worst, 1e-6) << "block " << block;
    }
}

TEST(Lv2Blocks, PitchFollowsTheHostSampleRate) {
    for (const double rate : {44100.0, 96000.0}) {
        const std::vector<float> out = play_at(512, rate, "Pure Tone (now raise OP2 LEVEL)");
        // Rising zero crossings over the sustained part: A4 is 440 Hz at any rate.
        const std::size_t from = static_cast<std::size_t>(0.2 * rate), to = out.size();
        // Crossing times in samples with a fraction, found by a straight line between the two
        // neighbours: from -0.2 to 0.6 the crossing lies 0.25 of a sample after the first.
        std::vector<double> crossings;
        for (std::size_t i = from + 1; i < to; ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f) crossings.push_back(static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]));
        // Also makes sure that the division below has a first and a last crossing that differ.
        ASSERT_GT(crossings.size(), 10u) << rate;
        // N crossings enclose N - 1 periods. Averaging over the whole stretch, about 176 periods
        // in 0.4 s, keeps the error of a single crossing small.
        const double hz = rate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
        EXPECT_NEAR(hz, 440.0, 0.5) << rate;
    }
}

// ---- real time -------------------------------------------------------------------------------

TEST(Lv2Realtime, RunNeverAllocates) {
    Lv2World w;
    // With inline_work the worker's jobs would run inside run() and their allocations would be
    // counted; here they run outside the real-time scope.
    Lv2Instance inst(w, kRate, WorkerMode::after_run);
    LilvState* state = preset_state(w, "Sci-Fi Wobble");
    inst.restore(state);
    lilv_state_free(state);
    inst.run(256);  // the restored patch goes in
    // Drops what loading and the first block counted, so the figures below belong to the busy
    // rounds alone.
    reset_alloc_counts();
    std::uint32_t step = 0;
    // Twelve rounds reach each stage of play_busy_round: texts in rounds 3 and 5, MPE from 6, the
    // arpeggiator in 6 to 8 and the sequencer from 9. They add up to 17650 frames.
    for (int round = 0; round < 12; ++round) step += play_busy_round(inst, round);
    const AllocCounts counts = alloc_counts();
    EXPECT_EQ(counts.allocs, 0u);
    EXPECT_EQ(counts.frees, 0u);
    float peak = 0.0f;
    for (const float v : inst.left) peak = std::max(peak, std::abs(v));
    // A silent plugin could pass the counts without doing any work, so the output has to contain
    // sound.
    EXPECT_GT(peak, 1e-3f) << "the checked path must have played";
    EXPECT_GT(step, 8192u);
    // The hook sees the plugin's own heap calls: a restore (not real-time) does allocate.
    reset_alloc_counts();
    {
        // Marks ordinary code as real-time on purpose: if the count stayed at zero here, the zeros
        // above would prove nothing.
        RealtimeScope marked;
        LilvState* again = preset_state(w, "Init Patch");
        inst.restore(again);
        lilv_state_free(again);
    }
    EXPECT_GT(alloc_counts().allocs, 0u);
}

}  // namespace
}  // namespace tessaphon::test
