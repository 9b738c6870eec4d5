// Commands from the window and MIDI threads to the engine: a small trivially copyable record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "state/catalogue.h"
#include "tuning/tuning_table.h"

namespace tessaphon {

enum class CmdKind : std::uint8_t {
    SetNum, SetStr, LoadPatch, KeyDown, KeyUp, NoteOn, NoteOff, PitchBend, ModWheel, Sustain,
    Hold, Arp, Seq, Panic, Mute, Freeze, MicRing, Record, Bounce, CancelBounce,
    Tuning,      // install a whole key table (scale file, MTS bulk dump, back to 12-TET)
    RetuneKey,   // one key to a new frequency now (MTS single-note change)
    NoteExpr,    // per-note expression of one key, or of every note (kAllNotes)
    ExprRoute,   // where pressure or slide goes, and how far
    ExprReset,   // every key back to no expression (MPE switched off)
    Sostenuto,   // down (on): the keys held now stay held until it comes up
    ClockPause,  // on: halt the running arpeggiator or sequencer where it is; off: go on from there
};

// Per-note expression sources (Cmd::expr) and their destinations (Cmd::dest).
enum class ExprSource : std::uint8_t { Bend, Pressure, Slide };
enum class ExprDest : std::uint8_t { Index, AmDepth, Cutoff, Level };
inline constexpr std::uint8_t kAllNotes = 255;  // NoteExpr for every note: the zone's master channel

// Owned payloads (SetStr's text, LoadPatch's patch) are heap objects made by the
// sender. The engine swaps their contents into its own storage and hands the
// pointer back through the queue's return path; the sender's thread frees it
// (`CmdQueue::collect`). Build commands with the factories below.
struct Cmd {
    CmdKind kind = CmdKind::Panic;
    Key key{};                  // SetNum, SetStr
    std::uint8_t note = 0;      // KeyDown, KeyUp, NoteOn
    bool on = false;            // Sustain, Sostenuto, Hold, Arp, Seq, Mute, Freeze, MicRing, Record, ClockPause
    float amount = 0.0f;        // velocity (KeyDown, NoteOn), semitones (PitchBend), 0..1 (ModWheel)
    std::uint32_t bars = 0;     // Bounce; 0 means the patch's bounceBars
    std::uint64_t tag = 0;      // NoteOn, NoteOff
    double value = 0.0;         // SetNum; Hz (RetuneKey); bend semitones, pressure or slide 0..1 (NoteExpr); depth 0..1 (ExprRoute)
    ExprSource expr = ExprSource::Bend;  // NoteExpr, ExprRoute
    ExprDest dest = ExprDest::Index;     // ExprRoute
    std::string* text = nullptr;  // SetStr payload, owned
    P* patch = nullptr;           // LoadPatch payload, owned
    TuningTable* tuning = nullptr;  // Tuning payload, owned

    static Cmd set_num(Key k, double v) noexcept { Cmd c; c.kind = CmdKind::SetNum; c.key = k; c.value = v; return c; }
    // Allocates the payload: call on the sending thread, never on the audio thread.
    static Cmd set_str(Key k, std::string_view v) { Cmd c; c.kind = CmdKind::SetStr; c.key = k; c.text = new std::string(v); return c; }
    static Cmd load_patch(const P& p) { Cmd c; c.kind = CmdKind::LoadPatch; c.patch = new P(p); return c; }
    static Cmd key_down(std::uint8_t n, float velocity) noexcept { Cmd c; c.kind = CmdKind::KeyDown; c.note = n; c.amount = velocity; return c; }
    static Cmd key_up(std::uint8_t n) noexcept { Cmd c; c.kind = CmdKind::KeyUp; c.note = n; return c; }
    static Cmd note_on(std::uint64_t t, std::uint8_t n, float velocity) noexcept { Cmd c; c.kind = CmdKind::NoteOn; c.tag = t; c.note = n; c.amount = velocity; return c; }
    static Cmd note_off(std::uint64_t t) noexcept { Cmd c; c.kind = CmdKind::NoteOff; c.tag = t; return c; }
    static Cmd pitch_bend(float semitones) noexcept { Cmd c; c.kind = CmdKind::PitchBend; c.amount = semitones; return c; }
    static Cmd mod_wheel(float amount) noexcept { Cmd c; c.kind = CmdKind::ModWheel; c.amount = amount; return c; }
    static Cmd flag(CmdKind k, bool on) noexcept { Cmd c; c.kind = k; c.on = on; return c; }
    static Cmd bounce(std::uint32_t bars) noexcept { Cmd c; c.kind = CmdKind::Bounce; c.bars = bars; return c; }
    static Cmd simple(CmdKind k) noexcept { Cmd c; c.kind = k; return c; }
    static Cmd set_tuning(const TuningTable& t) { Cmd c; c.kind = CmdKind::Tuning; c.tuning = new TuningTable(t); return c; }
    static Cmd retune_key(std::uint8_t n, double hz) noexcept { Cmd c; c.kind = CmdKind::RetuneKey; c.note = n; c.value = hz; return c; }
    static Cmd note_expr(std::uint8_t n, ExprSource s, double v) noexcept { Cmd c; c.kind = CmdKind::NoteExpr; c.note = n; c.expr = s; c.value = v; return c; }
    static Cmd expr_route(ExprSource s, ExprDest d, double depth) noexcept { Cmd c; c.kind = CmdKind::ExprRoute; c.expr = s; c.dest = d; c.value = depth; return c; }

    // Frees an owned payload; for a sender whose push failed, or the return path.
    void free_payload() noexcept { delete text; delete patch; delete tuning; text = nullptr; patch = nullptr; tuning = nullptr; }
};

static_assert(std::is_trivially_copyable_v<Cmd>);

}  // namespace tessaphon
