// Sound-matching on the lesson card.
#include "ui/lessons/match_card.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "learn/challenges.h"
#include "learn/match_score.h"
#include "ui/frame/frame.h"
#include "ui/lessons/lesson_card_parts.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lessons.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// Draws the body of the sound-matching card and turns its clicks into changes of the lesson state.
// Drawing and acting are kept apart: draw_match_card shows either the running challenge or the
// list and returns the button pressed as a MatchCardAction, and apply_match_action carries that
// out on the session in app.lesson and on the patch document. Challenge numbers in an action count
// from 1. Scores and hints are read from the session; the drawing code computes none of them.
constexpr std::uint32_t kPlayMs = 1600;  // the PLAY button's note

// Returns whether the row was clicked this frame. The number n is pushed as an ImGui ID because
// each row uses the same "challenge" label; without it the rows would share one ID and clicks
// could not be told apart.
bool challenge_row(const Frame& app, std::size_t n, const Challenge& c, float width) {
    ImGui::PushID(static_cast<int>(n));
    const float h = pt(24.f);
    const ItemState item = interactive_item(ImGui::GetID("challenge"), ImVec2(width, h));
    ImGui::PopID();
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const Palette& pal = app.pal;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(item.min, item.max, live(pal.card), pt(6.f));
    dl->AddRect(item.min, item.max, live(item.hovered ? pal.dim : pal.line), pt(6.f), 0, pt(1.f));
    const TextStyle style = mono(10.5f);
    // The height of a sample digit centres the line, so number and title sit level whatever
    // letters the title holds.
    const float ty = item.min.y + (h - mono_galley(style, "1").y) * 0.5f;
    char num[8];
    draw_text(dl, ImVec2(item.min.x + pt(10.f), ty), pal.dim, style, text_of(num, std::snprintf(num, sizeof num, "%zu", n)));
    draw_text(dl, ImVec2(item.min.x + pt(34.f), ty), pal.text, style, c.title);
    const MatchProgress& p = app.lesson.match.progress;
    if (p.best_of(n) > 0) {
        char best[24];
        const bool passed = p.passed(n);
        const std::string_view t =
            text_of(best, std::snprintf(best, sizeof best, passed ? "PASSED %d" : "best %d", p.best_of(n)));
        // Measured in the style it is drawn in, so the text ends 10 points inside the right edge
        // for both "best 7" and "PASSED 100".
        const float tw = mono_galley(mono(9.f), t).x;
        draw_text(dl, ImVec2(item.max.x - pt(10.f) - tw, ty + pt(1.f)), passed ? pal.accents[3] : pal.dim, mono(9.f), t);
    }
    return item.clicked;
}

MatchCardAction draw_list(Frame& app, float inner) {
    const Palette& pal = app.pal;
    MatchCardAction out;
    text_item(kHeading, pal.text, "SOUND MATCHING");
    lesson_text(pal,
                "Each challenge hides a target sound. Flip between TARGET and YOURS, move the few controls left free, "
                "and score 80 or more to pass. Your best scores are kept.",
                inner);
    const auto all = challenges();
    // The largest size_t stands for no lesson yet, so the first challenge opens with a heading. A
    // heading follows each change of lesson, so challenges of one lesson must be neighbours or its
    // title appears twice.
    std::size_t lesson = ~std::size_t{0};
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].lesson != lesson) {
            lesson = all[i].lesson;
            // An index past the table takes the last title: with 5 lessons, index 7 reads entry 4.
            text_item(mono(8.5f, 0.12f), pal.dim, LESSONS[std::min<std::size_t>(lesson, LESSONS.size() - 1)].title);
        }
        // The loop goes on after a click so that the rest of the list is still drawn in that
        // frame.
        if (challenge_row(app, i + 1, all[i], inner)) out = {MatchCardAction::Kind::start, i + 1};
    }
    ImGui::Dummy(ImVec2(0.f, pt(2.f)));
    if (pill_ex("LESSONS", false, std::nullopt, pal)) out.kind = MatchCardAction::Kind::lessons;
    ImGui::SameLine();
    if (pill_ex("CLOSE", false, std::nullopt, pal)) out.kind = MatchCardAction::Kind::close;
    return out;
}

// The score against the pass mark: a bar with the mark drawn across it.
void score_block(Frame& app, float inner) {
    const Palette& pal = app.pal;
    const MatchSession& m = app.lesson.match;
    char buf[64];
    // An earlier result stays on show while a newer sound is being scored, marked by
    // "listening..."; the other branch is for a challenge with no score yet.
    if (m.result) {
        const int score = m.result->score;
        const bool passed = m.result->passed;
        text_item(mono(17.f), passed ? pal.accents[3] : pal.text,
                  text_of(buf, std::snprintf(buf, sizeof buf, "SCORE %d / 100", score)));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = pt(8.f);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(at, ImVec2(at.x + inner, at.y + h), live(pal.card), pt(4.f));
        // The fill is the score's share of the width: 60 on a bar 300 wide fills 180.
        dl->AddRectFilled(at, ImVec2(at.x + inner * static_cast<float>(score) / 100.f, at.y + h),
                          passed ? pal.accents[3] : pal.accents[1], pt(4.f));
        const float mark = at.x + inner * static_cast<float>(kMatchPassMark) / 100.f;
        dl->AddLine(ImVec2(mark, at.y - pt(3.f)), ImVec2(mark, at.y + h + pt(3.f)), pal.text, pt(2.f));
        // Draw list calls do not move the ImGui cursor, so this reserves the bar's space; without
        // it the next text would land on the bar.
        ImGui::Dummy(ImVec2(inner, h));
        const int best = m.progress.best_of(m.number);
        const int n = std::snprintf(buf, sizeof buf, "PASS MARK %d   %s   best %d%s", kMatchPassMark,
                                    passed ? "PASSED" : "NOT YET", best, m.scoring ? "   listening..." : "");
        text_item(mono(9.f, 0.08f), passed ? pal.accents[3] : pal.dim, text_of(buf, n));
    } else {
        text_item(mono(9.f, 0.08f), pal.dim,
                  text_of(buf, std::snprintf(buf, sizeof buf, "PASS MARK %d   listening to your sound...", kMatchPassMark)));
    }
}

MatchCardAction draw_running(Frame& app, float inner, const Challenge& c) {
    const Palette& pal = app.pal;
    MatchSession& m = app.lesson.match;
    MatchCardAction out;
    char buf[160];
    const std::size_t total = challenges().size();
    wrapped_item(mono(14.f), pal.text,
                 text_of(buf, std::snprintf(buf, sizeof buf, "MATCH %zu OF %zu: %.*s", m.number, total,
                                            static_cast<int>(c.title.size()), c.title.data())),
                 inner);
    lesson_text(pal, c.task, inner);
    // Built when the challenge changes, so the card's frames allocate nothing.
    static std::size_t free_of = 0;
    static std::string free;
    // Numbers from the list start at 1, so the initial 0 matches none of them and the first draw
    // builds the text.
    if (free_of != m.number) {
        free = "Free: " + unlocked_labels(c) + ". Everything else is locked.";
        free_of = m.number;
    }
    wrapped_item(sans(10.5f), pal.dim, free, inner);

    // TARGET / YOURS: which sound the engine plays now.
    if (pill_ex("YOURS", !m.target_on, pal.accents[0], pal) && m.target_on) out.kind = MatchCardAction::Kind::flip;
    ImGui::SameLine();
    if (pill_ex("TARGET", m.target_on, pal.accents[2], pal) && !m.target_on) out.kind = MatchCardAction::Kind::flip;
    ImGui::SameLine();
    if (pill_ex("PLAY", false, std::nullopt, pal)) out.kind = MatchCardAction::Kind::play;
    text_item(mono(8.5f, 0.08f), pal.dim, "B flips between TARGET and YOURS; play any key to listen");
    score_block(app, inner);
    if (m.result)
        for (const std::string& hint : m.result->hints) wrapped_item(sans(10.5f), pal.accents[1], hint, inner);

    ImGui::Dummy(ImVec2(0.f, pt(4.f)));
    const bool passed = m.result && m.result->passed;
    if (pill_ex("EXIT", false, std::nullopt, pal)) out.kind = MatchCardAction::Kind::close;
    ImGui::SameLine();
    if (pill_ex("ALL CHALLENGES", false, std::nullopt, pal)) out.kind = MatchCardAction::Kind::list;
    ImGui::SameLine();
    // The last challenge has no NEXT. On the others it works before a pass too; passing only
    // changes how the pill is drawn.
    if (m.number < total) {
        if (pill_ex("NEXT", passed, pal.accents[0], pal)) out = {MatchCardAction::Kind::start, m.number + 1};
    }
    return out;
}

}  // namespace

// Falls back to the list when no challenge is active, and also when the active number has no
// challenge behind it.
MatchCardAction draw_match_card(Frame& app, float inner) {
    const MatchSession& m = app.lesson.match;
    if (const Challenge* c = running_challenge(m)) return draw_running(app, inner, *c);
    return draw_list(app, inner);
}

void apply_match_action(Frame& app, const MatchCardAction& a) {
    LessonState& s = app.lesson;
    MatchSession& m = s.match;
    const LessonHost host = lesson_host(app);
    switch (a.kind) {
        case MatchCardAction::Kind::start:
            clear_lesson_demo(s, host);
            s.spotlight.reset();
            // start_match ends a challenge that is still running, so NEXT needs no separate step
            // here.
            start_match(m, app.doc, a.n, app.now);
            break;
        case MatchCardAction::Kind::list:
            clear_lesson_demo(s, host);
            if (m.active) end_match(m, app.doc);
            // Set after end_match, which clears this flag.
            m.picking = true;
            break;
        case MatchCardAction::Kind::flip: flip_target(m, app.doc); break;
        case MatchCardAction::Kind::play:
            if (const Challenge* c = running_challenge(m)) {
                clear_lesson_demo(s, host);
                // Clamped before the narrowing cast: a note of 300 becomes 127, where the cast
                // alone would wrap it to 44.
                const auto note = static_cast<std::uint8_t>(std::clamp(c->note, 0, 127));
                // With last_now at 10.0 the note spans 10.05 to 11.65. Dividing by 1000.0 keeps
                // the fraction; a whole-number division would cut 1.6 s to 1 s.
                s.demo_notes.push_back({s.last_now + 0.05, s.last_now + 0.05 + kPlayMs / 1000.0, note});
            }
            break;
        case MatchCardAction::Kind::lessons:
            m.picking = false;
            s.lesson_picking = true;
            break;
        case MatchCardAction::Kind::close:
        case MatchCardAction::Kind::none: break;
    }
}

}  // namespace tessaphon::ui
