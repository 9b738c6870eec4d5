// Running a sound-matching challenge against the patch document.
#include "ui/lessons/match_session.h"

#include <utility>
#include <vector>

#include "engine/cmd.h"
#include "ui/panels/control_table.h"
#include "ui/patch/patch_doc.h"

namespace tessaphon::ui {
namespace {

// Sends the engine the keys where `to` differs from `from`, one set command each, so sounding
// notes carry on through a flip.
void send_differences(PatchDoc& doc, const P& from, const P& to) {
    // Only keys held in `to` are visited, so a key found in `from` alone gets no command.
    for (const P::Entry& e : to) {
        if (from.get(e.key) == std::optional<PVal>(e.value())) continue;
        if (e.is_string)
            doc.send(Cmd::set_str(e.key, e.str));
        else
            doc.send(Cmd::set_num(e.key, e.num));
    }
}

std::string control_label(Key key) {
    const std::string_view name = key_name(key);
    // The operator number is whatever follows the prefix: "lvl3" gives "OP3 LEVEL" and "ratio2"
    // gives "OP2 RATIO". Keys with no wording here use their knob's label, or failing that the raw
    // key name.
    if (name.starts_with("lvl")) return "OP" + std::string(name.substr(3)) + " LEVEL";
    if (name.starts_with("ratio")) return "OP" + std::string(name.substr(5)) + " RATIO";
    switch (key) {
        case Key::amRateHz: return "AM RATE";
        case Key::amDepth: return "AM DEPTH";
        case Key::fb: return "FEEDBACK";
        default: break;
    }
    const KnobSpec* spec = knob_spec(name);
    return spec ? std::string(spec->label) : std::string(name);
}

void keep_score(MatchSession& m, const MatchResult& r, MatchTick& out) {
    // Read before record, which may turn this challenge into a passed one; the status line then
    // appears for the first pass and not for later ones.
    const bool passed_before = m.progress.passed(m.number);
    m.result = r;
    m.new_best = m.progress.record(m.number, r.score);
    if (m.new_best && m.progress_path) save_match_progress(*m.progress_path, m.progress);
    if (r.passed && !passed_before) out.status = "Challenge passed: " + std::to_string(r.score) + " out of 100";
}

}  // namespace

const Challenge* running_challenge(const MatchSession& m) noexcept { return m.active ? challenge(m.number) : nullptr; }

// The flag is set before loading, so the file is tried once per session object. A path already set
// is kept, and with no path the scores live in memory only.
void ensure_progress(MatchSession& m) {
    if (m.progress_loaded) return;
    m.progress_loaded = true;
    if (!m.progress_path) m.progress_path = match_progress_path();
    if (m.progress_path) m.progress = load_match_progress(*m.progress_path);
}

// An unknown number returns false before anything is touched. Otherwise the order matters: the old
// challenge is ended, the document unlocked, the starting sound applied, and only then are the
// controls locked.
bool start_match(MatchSession& m, PatchDoc& doc, std::size_t n, double now_s) {
    const Challenge* c = challenge(n);
    if (c == nullptr) return false;
    ensure_progress(m);
    if (m.active) end_match(m, doc);
    doc.unlock();
    std::vector<std::pair<std::string, PVal>> list;
    for (const P::Entry& e : challenge_start(*c)) list.emplace_back(std::string(key_name(e.key)), e.value());
    doc.apply_diff(c->title, list, "challenge " + std::to_string(n));
    std::vector<Key> free;
    for (const Unlocked& u : c->unlocked) free.push_back(u.key);
    free.push_back(Key::volume);  // how loud to listen is the learner's own business; it is not scored
    doc.lock_except(std::move(free));
    m.active = true;
    m.picking = false;
    m.number = n;
    m.target_on = false;
    m.result.reset();
    m.new_best = false;
    m.scoring = true;
    // Taken after apply_diff, so tick_match does not mistake the starting sound for an edit by the
    // learner and restart the settle time.
    m.seen_rev = doc.rev();
    m.changed_at = now_s - kScoreSettleS;  // the starting sound is scored at once
    // Differs from the current revision, so the first tick asks for a score.
    m.asked_rev = ~std::uint64_t{0};
    m.seen_refusals = doc.refusals();
    return true;
}

// Only the engine hears the change. Both directions read the learner's sound from doc.patch(), so
// the document must go on holding it while the target plays. If feedback is 2 there and 5 in the
// target, flipping sends 5 and flipping back sends 2.
void flip_target(MatchSession& m, PatchDoc& doc) {
    const Challenge* c = running_challenge(m);
    if (c == nullptr) return;
    const P target = challenge_target(*c);
    if (m.target_on)
        send_differences(doc, target, doc.patch());
    else
        send_differences(doc, doc.patch(), target);
    m.target_on = !m.target_on;
}

void end_match(MatchSession& m, PatchDoc& doc) {
    // Must run while active is still true, since flip_target does nothing without a running
    // challenge and the engine would keep the target sound.
    if (m.target_on) flip_target(m, doc);
    doc.unlock();
    m.active = false;
    m.picking = false;
    m.target_on = false;
    m.scoring = false;
    m.shown = 0;
    m.from_lesson.reset();
}

MatchTick tick_match(MatchSession& m, PatchDoc& doc, double now_s) {
    MatchTick out;
    const Challenge* c = running_challenge(m);
    if (c == nullptr) return out;
    // Compares a running count, so several refusals between two ticks give one message.
    if (doc.refusals() != m.seen_refusals) {
        m.seen_refusals = doc.refusals();
        out.status = "Locked in this challenge: only " + unlocked_labels(*c) + " can move. EXIT the challenge to free the rest.";
    }
    if (doc.rev() != m.seen_rev) {
        // The learner touched a control while the target played: the engine had that edit on
        // top of the target, so their own sound comes back whole.
        if (m.target_on) {
            send_differences(doc, challenge_target(*c), doc.patch());
            m.target_on = false;
        }
        m.seen_rev = doc.rev();
        // Each edit restarts the wait, so a control being dragged is scored once it has rested for
        // kScoreSettleS.
        m.changed_at = now_s;
        m.scoring = true;
    }
    // asked_rev limits this to one request per revision; without it each tick would ask again.
    if (m.asked_rev != doc.rev() && now_s - m.changed_at >= kScoreSettleS) {
        m.asked_rev = doc.rev();
        if (m.synchronous) {
            keep_score(m, match(*c, doc.patch()), out);
            m.scoring = false;
        } else {
            if (!m.worker) m.worker = std::make_shared<MatchWorker>();
            m.worker->request(m.number, doc.patch(), doc.rev());
        }
    }
    if (m.worker) {
        // A late result for a challenge the learner has left is dropped, as keep_score files it
        // under m.number.
        if (auto done = m.worker->poll(); done && done->challenge == m.number) {
            keep_score(m, done->result, out);
            // A score for revision 7 is still shown when the document is at 9, but scoring stays
            // on until the newest revision has its own.
            m.scoring = done->ticket != doc.rev() || m.asked_rev != doc.rev();
        }
    }
    return out;
}

std::string unlocked_labels(const Challenge& c) {
    std::string out;
    for (std::size_t i = 0; i < c.unlocked.size(); ++i) {
        // Three labels read "A, B and C", two "A and B", and an empty list gives an empty string.
        if (i > 0) out += i + 1 == c.unlocked.size() ? " and " : ", ";
        out += control_label(c.unlocked[i].key);
    }
    return out;
}

}  // namespace tessaphon::ui
