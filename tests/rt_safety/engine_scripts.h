// Scripted performances for the real-time tests: the allocation-hook test (g++, main suite) and
// the RealtimeSanitizer binary (clang) play the same scripts on the same rig.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "graph/graph.h"
#include "rt/taps.h"
#include "state/presets.h"
#include "state/seq_pattern.h"

namespace tessaphon::test {

inline constexpr double kRate = 48000.0;
inline constexpr std::size_t kCallFrames = 256;  // two engine blocks per callback

// One callback-sized slice of a performance: commands queued by the "window",
// then `calls` audio callbacks.
struct Step {
    std::vector<Cmd> cmds;
    int calls = 1;
};

struct Script {
    std::string name;
    std::function<std::vector<Step>()> build;  // runs outside the real-time section
};

// Routings with loops, fans and several carriers, plus text that is not a graph at all.
inline constexpr const char* kGraphTexts[] = {
    R"({"a":"u","e":[[2,1],[3,2],[4,3],[5,4],[6,5]],"c":[1],"l":[{"o":[6],"d":80}]})",
    R"({"a":"u","e":[[2,1],[4,3],[6,5]],"c":[1,3,5],"l":[{"o":[2],"d":30},{"o":[4],"d":60},{"o":[6],"d":90}]})",
    R"({"a":"u","e":[[3,1],[3,2],[4,3],[5,4],[6,4]],"c":[1,2],"l":[{"o":[6],"d":100},{"o":[5],"d":40},{"o":[4],"d":20},{"o":[3],"d":10}]})",
    R"({"a":"u","e":[],"c":[1,2,3,4,5,6],"l":[]})",
    R"({"e":[[9,1],[1,1],[2,1],[2,1]],"c":[0,1],"l":[{"o":[1,2],"d":500}]})",
    "not json at all",
};

inline void PrintTo(const Script& script, std::ostream* os) { *os << script.name; }

inline Step keys(std::initializer_list<int> notes, bool down, int calls = 1) {
    Step s;
    for (int n : notes) s.cmds.push_back(down ? Cmd::key_down(static_cast<std::uint8_t>(n), 0.9f)
                                              : Cmd::key_up(static_cast<std::uint8_t>(n)));
    s.calls = calls;
    return s;
}
inline Step cmds(std::vector<Cmd> c, int calls = 1) { return Step{std::move(c), calls}; }
inline Step wait(int calls) { return Step{{}, calls}; }

inline std::vector<Step> chords_beyond_limit() {
    std::vector<Step> s;
    for (int uni : {1, 7}) {
        s.push_back(cmds({Cmd::set_num(Key::uni, uni)}));
        std::vector<Cmd> chord;
        for (int n = 40; n < 64; ++n) chord.push_back(Cmd::key_down(static_cast<std::uint8_t>(n), 1.0f));
        s.push_back(cmds(chord, 20));
        for (int rep = 0; rep < 40; ++rep) {  // one note hammered faster than it can fade
            s.push_back(keys({72}, true));
            s.push_back(keys({72}, false));
        }
        std::vector<Cmd> up;
        for (int n = 40; n < 64; ++n) up.push_back(Cmd::key_up(static_cast<std::uint8_t>(n)));
        s.push_back(cmds(up, 60));
    }
    for (std::uint32_t i = 0; i < 40; ++i) {  // direct note starts with every tag kind
        s.push_back(cmds({Cmd::note_on(make_tag(TagKind::Demo, static_cast<std::uint8_t>(50 + i % 12)), 50 + i % 12, 0.8f),
                          Cmd::note_on(make_tag(TagKind::Seq, 60, i), 60, 0.8f)}));
        s.push_back(cmds({Cmd::note_off(make_tag(TagKind::Demo, static_cast<std::uint8_t>(50 + i % 12)))}));
    }
    s.push_back(cmds({Cmd::simple(CmdKind::Panic)}, 40));
    return s;
}

inline std::vector<Step> mono_and_legato() {
    std::vector<Step> s;
    for (const char* mode : {"mono", "legato"}) {
        s.push_back(cmds({Cmd::set_str(Key::vMode, mode), Cmd::set_num(Key::glide, 0.08)}));
        for (int rep = 0; rep < 6; ++rep) {
            s.push_back(keys({48}, true, 4));
            s.push_back(keys({55}, true, 4));
            s.push_back(keys({60}, true, 4));
            s.push_back(keys({55}, false, 4));
            s.push_back(keys({60, 48}, false, 8));
        }
        s.push_back(cmds({Cmd::flag(CmdKind::Sustain, true)}));
        s.push_back(keys({50, 53}, true, 3));
        s.push_back(keys({50, 53}, false, 3));
        s.push_back(cmds({Cmd::flag(CmdKind::Sustain, false)}, 10));
    }
    s.push_back(cmds({Cmd::set_str(Key::vMode, "poly")}, 10));
    return s;
}

inline std::vector<Step> numeric_sweep() {
    std::vector<Step> s;
    s.push_back(keys({48, 60, 64, 67}, true, 2));
    for (const CatalogueRow& row : DEFAULTS) {
        if (row.kind != Kind::number) continue;
        std::vector<double> values;
        if (row.accept == Accept::range) values = {row.lo, row.hi, (row.lo + row.hi) / 2, row.num_default};
        else values.assign(row.num_choices.begin(), row.num_choices.end());
        values.push_back(row.num_default);
        for (double v : values) s.push_back(cmds({Cmd::set_num(row.key, v)}));
    }
    s.push_back(keys({48, 60, 64, 67}, false, 30));
    return s;
}

// head + as many `item`s as fit + tail, at most the reader's 600-byte cap.
inline std::string dense_graph_text(std::string_view head, std::string_view item, std::string_view tail) {
    std::string text(head);
    while (text.size() + item.size() + tail.size() <= kMaxGraphText) text += item;
    return text + std::string(tail);
}

inline std::vector<Step> string_edits() {
    std::vector<Step> s;
    s.push_back(keys({45, 57, 64}, true, 2));
    for (const CatalogueRow& row : DEFAULTS) {
        if (row.kind != Kind::string) continue;
        for (std::string_view v : row.str_choices) s.push_back(cmds({Cmd::set_str(row.key, v)}));
        s.push_back(cmds({Cmd::set_str(row.key, row.str_default)}));
    }
    for (const char* text : kGraphTexts) s.push_back(cmds({Cmd::set_str(Key::algoGraph, text)}, 2));
    for (int algo = 1; algo <= 6; ++algo) s.push_back(cmds({Cmd::set_num(Key::algo, algo), Cmd::set_num(Key::fb, 70)}, 2));
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, "not json at all")}, 2));
    // Routing texts at the length cap made of hundreds of tiny values: the densest
    // parse trees a text the reader accepts can produce.
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, dense_graph_text("{\"e\":[", "0,", "0]}"))}, 2));
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, dense_graph_text("{\"c\":[", "[],", "[]]}"))}, 2));
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, dense_graph_text("{\"l\":[{\"o\":[", "1,", "1]}]}")),
                      Cmd::set_num(Key::fb, 40)}, 2));
    // Texts longer than the engine's reserved string storage are adopted, not copied.
    const std::string huge = "{\"a\":\"u\"," + std::string(6000, ' ') + "}";
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, huge)}, 2));
    P long_patch = P::init();
    long_patch.set_str(Key::seqPat, std::string(7000, ' '));
    long_patch.set_str(Key::algoGraph, huge);
    s.push_back(cmds({Cmd::load_patch(long_patch)}, 2));
    s.push_back(cmds({Cmd::load_patch(P::init())}, 2));
    s.push_back(cmds({Cmd::set_str(Key::seqPat, kAcidPattern)}, 2));
    s.push_back(cmds({Cmd::set_str(Key::seqPat, "[]")}, 2));
    s.push_back(keys({45, 57, 64}, false, 30));
    return s;
}

inline std::vector<Step> every_preset() {
    std::vector<Step> s;
    for (const Preset& preset : PRESETS) {
        P p = P::init();
        apply_preset(p, preset);
        s.push_back(cmds({Cmd::load_patch(p)}));
        s.push_back(keys({52, 59, 64}, true, 6));
        s.push_back(keys({52, 59, 64}, false, 4));
    }
    return s;
}

inline std::vector<Step> arp_and_seq() {
    std::vector<Step> s;
    s.push_back(cmds({Cmd::set_num(Key::arpBpm, 180), Cmd::set_num(Key::arpOct, 3), Cmd::set_num(Key::arpSwing, 40)}));
    for (const char* mode : {"up", "down", "updown", "random", "order"}) {
        s.push_back(cmds({Cmd::set_str(Key::arpMode, mode), Cmd::flag(CmdKind::Arp, true)}));
        s.push_back(keys({48, 52, 55, 59}, true, 60));
        s.push_back(cmds({Cmd::flag(CmdKind::Hold, true)}));
        s.push_back(keys({48, 52, 55, 59}, false, 30));
        s.push_back(cmds({Cmd::flag(CmdKind::Hold, false), Cmd::flag(CmdKind::Arp, false)}, 10));
    }
    s.push_back(cmds({Cmd::set_str(Key::seqPat, kAcidPattern), Cmd::set_num(Key::seqLen, 16),
                      Cmd::set_str(Key::seqDiv, "1/16"), Cmd::flag(CmdKind::Seq, true)}));
    s.push_back(wait(120));
    s.push_back(keys({43}, true, 60));  // transposes the pattern
    s.push_back(cmds({Cmd::set_num(Key::seqLen, 8)}, 60));
    s.push_back(cmds({Cmd::flag(CmdKind::Arp, true)}, 20));  // switches the sequencer off
    s.push_back(cmds({Cmd::flag(CmdKind::Seq, true)}, 20));
    s.push_back(cmds({Cmd::flag(CmdKind::Seq, false)}, 20));
    return s;
}

inline std::vector<Step> modulation_and_master() {
    std::vector<Step> s;
    s.push_back(cmds({Cmd::set_num(Key::pumpAmt, 90), Cmd::set_str(Key::pumpDiv, "1/8"), Cmd::set_num(Key::drift, 100),
                      Cmd::set_str(Key::lfo2Wave, "sh"), Cmd::set_num(Key::lfo2Rate, 30),
                      Cmd::set_str(Key::lfo2Dest, "filter"), Cmd::set_num(Key::lfo2Amt, 80),
                      Cmd::set_str(Key::lfoDest, "index"), Cmd::set_num(Key::lfoAmt, 70),
                      Cmd::set_str(Key::lfo1Sync, "1/8"), Cmd::set_str(Key::dlySync, "1/8.")}));
    s.push_back(keys({50, 57, 62}, true, 100));
    s.push_back(cmds({Cmd::pitch_bend(2.0f), Cmd::mod_wheel(1.0f)}, 20));
    s.push_back(cmds({Cmd::flag(CmdKind::Freeze, true)}, 20));
    for (double size : {0.3, 4.0, 12.0, 1.0}) s.push_back(cmds({Cmd::set_num(Key::verbSize, size)}, 30));
    s.push_back(cmds({Cmd::flag(CmdKind::Freeze, false), Cmd::flag(CmdKind::MicRing, true)}, 20));
    s.push_back(cmds({Cmd::flag(CmdKind::MicRing, false), Cmd::flag(CmdKind::Mute, true)}, 10));
    s.push_back(cmds({Cmd::flag(CmdKind::Mute, false), Cmd::set_num(Key::drift, 0)}, 10));
    s.push_back(keys({50, 57, 62}, false, 50));
    return s;
}

// Drift writes operator levels 1-4 every 0.4 s; on a two-operator routing the voice reads only two
// of them. One note held for 40 s (100 writes, past the 64 events a level keeps); the shortest
// reverb keeps the run quick.
inline std::vector<Step> drift_on_two_operators() {
    std::vector<Step> s;
    s.push_back(cmds({Cmd::set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})"),
                      Cmd::set_num(Key::drift, 50), Cmd::set_num(Key::verbSize, 0.05)}, 100));
    s.push_back(keys({57}, true, static_cast<int>(40.0 * kRate / kCallFrames)));
    s.push_back(keys({57}, false, 20));
    return s;
}

inline std::vector<Step> record_and_bounce() {
    std::vector<Step> s;
    s.push_back(cmds({Cmd::flag(CmdKind::Record, true), Cmd::set_num(Key::arpBpm, 240)}));
    s.push_back(keys({60, 64}, true, 40));
    s.push_back(cmds({Cmd::flag(CmdKind::Seq, true), Cmd::bounce(1)}, 200));  // runs to its end
    s.push_back(cmds({Cmd::bounce(0)}, 20));
    s.push_back(cmds({Cmd::simple(CmdKind::CancelBounce)}, 5));
    s.push_back(cmds({Cmd::flag(CmdKind::Arp, true), Cmd::bounce(2)}, 20));
    s.push_back(cmds({Cmd::bounce(2)}, 5));  // cancels
    s.push_back(cmds({Cmd::flag(CmdKind::Record, false)}, 5));
    s.push_back(keys({60, 64}, false, 20));
    return s;
}

// An MPE controller's streams on a microtuned keyboard: per-note bends (14-bit steps), pressure and
// slide on every routing, master-channel expression, MTS key changes, the sostenuto pedal.
inline std::vector<Step> mpe_streams_and_tuning() {
    std::vector<Step> s;
    TuningTable nineteen;
    for (std::size_t k = 0; k < kMidiKeys; ++k) nineteen.key_hz[k] = 261.6255653005986 * std::exp2((static_cast<double>(k) - 60.0) / 19.0);
    nineteen.key_hz[61] = 0.0;  // one unmapped key
    s.push_back(cmds({Cmd::set_tuning(nineteen), Cmd::note_expr(60, ExprSource::Bend, -3.0)}));
    s.push_back(keys({48, 55, 60, 61, 64, 67}, true, 2));
    const ExprDest dests[] = {ExprDest::Index, ExprDest::AmDepth, ExprDest::Cutoff, ExprDest::Level};
    for (int call = 0; call < 240; ++call) {
        std::vector<Cmd> c;
        for (std::uint8_t n : {48, 55, 60, 64, 67}) {
            c.push_back(Cmd::note_expr(n, ExprSource::Bend, 48.0 * std::sin(call * 0.05 + n) * ((call * 37 + n) % 8192) / 8192.0));
            c.push_back(Cmd::note_expr(n, ExprSource::Pressure, (call % 128) / 127.0));
            c.push_back(Cmd::note_expr(n, ExprSource::Slide, ((call + n) % 128 - 64) / 63.0));
        }
        c.push_back(Cmd::note_expr(kAllNotes, ExprSource::Pressure, (call % 50) / 50.0));
        if (call % 30 == 0) {
            c.push_back(Cmd::expr_route(ExprSource::Pressure, dests[(call / 30) % 4], 0.8));
            c.push_back(Cmd::expr_route(ExprSource::Slide, dests[(call / 30 + 1) % 4], 1.0));
            c.push_back(Cmd::retune_key(static_cast<std::uint8_t>(60 + call / 30), 300.0 + call));
        }
        if (call == 100) c.push_back(Cmd::flag(CmdKind::Sostenuto, true));
        if (call == 120) c.push_back(Cmd::key_up(64));
        if (call == 200) c.push_back(Cmd::flag(CmdKind::Sostenuto, false));
        s.push_back(cmds(std::move(c)));
    }
    s.push_back(cmds({Cmd::simple(CmdKind::ExprReset), Cmd::set_tuning(TuningTable::equal_tempered())}, 5));
    s.push_back(keys({48, 55, 60, 61, 67}, false, 40));
    return s;
}

// Every script above, for INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(engine_scripts()), ...).
inline std::vector<Script> engine_scripts() {
    return {Script{"ChordsBeyondTheVoiceLimit", chords_beyond_limit}, Script{"MonoAndLegato", mono_and_legato},
            Script{"EveryNumericParameterSwept", numeric_sweep},      Script{"StringEdits", string_edits},
            Script{"LoadEveryFactoryPreset", every_preset},          Script{"ArpeggiatorAndSequencer", arp_and_seq},
            Script{"PumpDriftSampleHoldFreezeReverb", modulation_and_master},
            Script{"RecordAndBounceTaps", record_and_bounce},
            Script{"DriftOnTwoOperators", drift_on_two_operators},
            Script{"MpeStreamsAndTuning", mpe_streams_and_tuning}};
}

struct PerformanceResult {
    std::size_t callbacks = 0;
    std::size_t refused = 0;  // commands the full queue did not take
    bool finite = true;       // every output sample of every callback
    float peak = 0.0f;
};

// An engine with its command queue and (unconnected) recorder taps, as the audio callback sees it.
struct Rig {
    CmdQueue queue;
    TapEnds ends = Taps::create(nullptr);
    Engine engine{kRate, queue, &ends.audio};
    std::vector<float> out = std::vector<float>(2 * kCallFrames);
    std::vector<float> mic = std::vector<float>(kCallFrames, 0.01f);

    void render() noexcept { engine.process(out, mic); }  // one audio callback

    // A chord through the whole chain before anything is measured.
    void warm_up() {
        queue.send(Cmd::key_down(60, 1.0f));
        for (int i = 0; i < 40; ++i) render();
        queue.send(Cmd::key_up(60));
        for (int i = 0; i < 40; ++i) render();
        queue.collect();
    }

    // Queues each step's commands as the window thread would, runs `callback` once per audio
    // callback (it calls render(), wrapped as the test needs), then frees returned payloads.
    template <class Callback>
    PerformanceResult play(std::vector<Step>& steps, Callback&& callback) {
        PerformanceResult r;
        for (Step& step : steps) {
            for (const Cmd& c : step.cmds)
                if (!queue.push(c)) {
                    ++r.refused;
                    Cmd refused = c;
                    refused.free_payload();
                }
            for (int i = 0; i < step.calls; ++i) {
                callback();
                ++r.callbacks;
                for (float x : out) {
                    r.finite = r.finite && std::isfinite(x);
                    r.peak = std::max(r.peak, std::fabs(x));
                }
            }
            queue.collect();
        }
        return r;
    }
};

}  // namespace tessaphon::test
