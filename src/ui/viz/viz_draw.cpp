// Headings, dashes, explainer rows and the highlighted sentence.
#include "ui/viz/viz_draw.h"

#include <algorithm>
#include <cmath>

#include "ui/style/fonts.h"
#include "ui/viz/viz_state.h"

namespace tessaphon::ui {

namespace {
// Draws the building blocks of the visualisation row straight into an ImGui draw list. draw_row
// samples a row's functions into the caller's scratch vectors, sends the envelope outlines through
// dashed_polyline and then paints the wave and its label. Sentences go through WordFlow, which
// carries the pen position from piece to piece, so differently coloured parts wrap as one text.
// Later calls paint over earlier ones, so the order of drawing matters.
const TextStyle kH3 = mono(9.f, 0.14f);
const TextStyle kSentence = sans(12.f);
}  // namespace

// Measured from the font without drawing, so draw_viz can subtract the heading when it works out
// the plot height. h3_row returns this same value, which keeps both in step.
float h3_height() { return mono_galley(kH3, "H").y + pt(6.f); }

float h3_row(ImDrawList* dl, ImVec2 pos, const Palette& pal, std::string_view text) {
    draw_text(dl, pos, pal.dim, kH3, text);
    return h3_height();
}

// Splits each segment at the dash and gap boundaries. The pattern is measured along the whole
// line, so it runs on through corners instead of restarting at each point.
void dashed_polyline(ImDrawList* dl, std::span<const ImVec2> pts, ImU32 col, float dash, float gap, float thickness) {
    if (pts.size() < 2) return;
    const float period = dash + gap;
    float along = 0.f;  // distance walked from the start
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const ImVec2 a = pts[i - 1], b = pts[i];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (len <= 0.f) continue;
        float t = 0.f;
        while (t < len) {
            // With dash 3 and gap 3, a first segment of length 4 draws 0..3 and skips 3..4. The
            // next segment starts at phase 4, skips 2 more and then draws.
            const float phase = std::fmod(along + t, period);
            const bool on = phase < dash;
            // Stops at whichever comes first, the end of the segment or the end of the current
            // dash or gap.
            const float step = std::min(len - t, on ? dash - phase : period - phase);
            if (on) {
                const ImVec2 p0(a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len);
                const ImVec2 p1(a.x + (b.x - a.x) * (t + step) / len, a.y + (b.y - a.y) * (t + step) / len);
                dl->AddLine(p0, p1, col, thickness);
            }
            t += step;
        }
        along += len;
    }
}

void draw_row(ImDrawList* dl, ImVec2 min, ImVec2 max, const ExplainerRow& row, double offset, int index,
              const Palette& pal, VizScratch& scratch) {
    const float w = max.x - min.x, h = max.y - min.y, cy = (min.y + max.y) * 0.5f;
    const ImU32 col = pal.accents[row.accent & 3];
    dl->AddLine(ImVec2(min.x, cy), ImVec2(max.x, cy), pal.faint, pt(1.f));
    if (index > 0) dl->AddLine(min, ImVec2(max.x, min.y), pal.faint, pt(1.f));
    // About 1.4 samples per pixel within fixed bounds: 200 px would give 280 and is raised to 360,
    // 800 px would give 1120 and is cut to 900.
    const int n = std::clamp(static_cast<int>(std::floor(1.4f * w)), 360, 900);
    // Screen y grows downwards, hence the minus. A value of 1 lies 0.36 of the row height above
    // the centre; the limit of 1.6 reaches 0.576, slightly past the row's edge.
    auto y_of = [&](double v) { return cy - 0.36f * h * static_cast<float>(std::clamp(v, -1.6, 1.6)); };
    // This buffer serves twice, first for the upper envelope outline and then for the wave, so the
    // outline has to be drawn before the wave's points overwrite it.
    std::vector<ImVec2>& pts = scratch.upper;
    pts.resize(static_cast<std::size_t>(n) + 1);
    if (row.envelope) {
        const ImU32 env_col = row.accent == 3 ? pal.accents[2] : col;
        std::vector<ImVec2>& lower = scratch.lower;
        lower.resize(pts.size());
        for (int j = 0; j <= n; ++j) {
            const double t = static_cast<double>(j) / n;
            const double g = row.envelope(t + offset);
            const float x = min.x + w * static_cast<float>(t);
            pts[static_cast<std::size_t>(j)] = ImVec2(x, y_of(g));
            lower[static_cast<std::size_t>(j)] = ImVec2(x, y_of(-g));
        }
        dashed_polyline(dl, pts, env_col, pt(3.f), pt(3.f), pt(1.f));
        dashed_polyline(dl, lower, env_col, pt(3.f), pt(3.f), pt(1.f));
    }
    for (int j = 0; j <= n; ++j) {
        const double t = static_cast<double>(j) / n;
        // A row without a function becomes a flat line on the centre.
        pts[static_cast<std::size_t>(j)] = ImVec2(min.x + w * static_cast<float>(t), y_of(row.fn ? row.fn(t + offset) : 0.0));
    }
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col, 0, pt(1.6f));
    // The label sits on a plate of the plot's own fill: the wave passes under it, never through the letters.
    const ImVec2 at(min.x + pt(8.f), min.y + pt(5.f));
    const ImVec2 size = text_size(mono(9.f), row.label);
    dl->AddRectFilled(ImVec2(at.x - pt(4.f), at.y - pt(2.f)), ImVec2(at.x + size.x + pt(4.f), at.y + size.y + pt(2.f)),
                      with_alpha(live(pal.card), 235), pt(4.f));
    draw_text(dl, at, col, mono(9.f), row.label);
}

namespace {

// Lays out words one piece at a time, so highlighted and plain pieces wrap as one text.
struct WordFlow {
    ImDrawList* dl;
    ImVec2 pos;
    float width, line_h, space;
    float x = 0.f, y = 0.f;
    // pending_space outlives a call to piece(), so a space ending one piece still separates it
    // from the next.
    bool any = false, pending_space = false;

    void piece(std::string_view rest, ImU32 col) {
        while (!rest.empty()) {
            if (rest.front() == ' ') {
                pending_space = true;
                rest.remove_prefix(1);
                continue;
            }
            // A word runs to the next space, across nothing else: "carrier" + "’s" stay joined.
            const std::size_t end = std::min(rest.find(' '), rest.size());
            const std::string_view word = rest.substr(0, end);
            rest.remove_prefix(end);
            const float ww = mono_galley(kSentence, word).x;
            // Runs of spaces collapse into one, and a line never starts with one.
            const float lead = pending_space && x > 0.f ? space : 0.f;
            // The x > 0 test leaves a word wider than the whole line on its own line, running
            // over, without an empty line before it. At width 100, x 80 and space 4, a word of 20
            // wraps because 104 > 100.
            if (x > 0.f && x + lead + ww > width) {
                x = 0.f;
                y += line_h;
            } else {
                x += lead;
            }
            pending_space = false;
            draw_text(dl, ImVec2(pos.x + x, pos.y + y), col, kSentence, word);
            x += ww;
            any = true;
        }
    }
    // y is the top of the last line, so one line height is added. Text that is empty or only
    // spaces takes no height.
    float height() const { return any ? y + line_h : 0.f; }
};

WordFlow word_flow(ImDrawList* dl, ImVec2 pos, float width, float line_height) {
    const float line_h = line_height > 0.f ? line_height : mono_galley(kSentence, "Ag").y * 1.18f;
    return WordFlow{dl, pos, width, line_h, mono_galley(kSentence, " ").x};
}

}  // namespace

// One flow serves all segments, so wrapping ignores where a highlight begins or ends.
float draw_segments(ImDrawList* dl, ImVec2 pos, float width, std::span<const Seg> segs, const Palette& pal,
                    float line_height) {
    WordFlow flow = word_flow(dl, pos, width, line_height);
    for (const Seg& seg : segs) flow.piece(seg.text, seg.highlight ? pal.accents[seg.accent & 3] : pal.text);
    return flow.height();
}

float draw_words(ImDrawList* dl, ImVec2 pos, float width, std::string_view text, const Palette& pal,
                 float line_height) {
    WordFlow flow = word_flow(dl, pos, width, line_height);
    flow.piece(text, pal.text);
    return flow.height();
}

}  // namespace tessaphon::ui
