// Glyph-by-glyph text layout with letter spacing, and word wrapping on top of it.
#include "ui/style/text.h"

#include <imgui_internal.h>

#include <algorithm>

#include "ui/style/palette.h"

namespace tessaphon::ui {

namespace {

// Measures, draws and wraps UTF-8 text with optional letter spacing. Cursor decodes one character
// at a time, and line_width and the spaced path of draw_text both step by advance, so measured and
// drawn widths agree. draw_wrapped picks line breaks with line_width and hands each line to
// draw_text; the two item functions also reserve the space in the ImGui layout. Sizes are in
// points until pt turns them into pixels.
struct Cursor {
    const char* p;
    const char* end;
    bool next(unsigned& c) {
        if (p >= end) return false;
        const int n = ImTextCharFromUtf8(&c, p, end);
        // Moves on by at least one byte, so the loops over a Cursor end even if the decoder
        // consumes nothing.
        p += n > 0 ? n : 1;
        return true;
    }
};

// Glyph metrics belong to the baked size, and font may return a neighbouring size, so they are
// rescaled: an advance of 6 in a 12-pixel font counts as 5 at 10 pixels.
float advance(ImFont* f, float px, unsigned c) {
    const ImFontGlyph* g = f->FindGlyph(static_cast<ImWchar>(c));
    return g == nullptr ? 0.f : g->AdvanceX * px / f->FontSize;
}

// Width of one line and the spacing rule: extra space between glyphs, none after the last.
float line_width(ImFont* f, float px, float extra, std::string_view s) {
    float w = 0.f;
    int glyphs = 0;
    Cursor cur{s.data(), s.data() + s.size()};
    unsigned c = 0;
    while (cur.next(c)) {
        w += advance(f, px, c);
        ++glyphs;
    }
    // Three glyphs get two gaps; the max keeps empty text at 0 instead of minus one gap.
    return w + extra * static_cast<float>(std::max(glyphs - 1, 0));
}

}  // namespace

ImVec2 mono_galley(const TextStyle& style, std::string_view text) {
    ImFont* f = font(style.family, style.size);
    if (f == nullptr) return ImVec2(0, 0);
    const float px = pt(style.size);
    return ImVec2(line_width(f, px, px * style.spacing, text), px * 1.17f);
}

void draw_text(ImDrawList* dl, ImVec2 pos, ImU32 col, const TextStyle& style, std::string_view text) {
    ImFont* f = font(style.family, style.size);
    if (f == nullptr || dl == nullptr || text.empty()) return;
    const float px = pt(style.size);
    // The style alpha is applied here, so callers pass plain palette colours; applying live
    // beforehand would fade them twice.
    col = live(col);
    if (style.spacing == 0.f) {
        dl->AddText(f, px, pos, col, text.data(), text.data() + text.size());
        return;
    }
    const float extra = px * style.spacing;
    Cursor cur{text.data(), text.data() + text.size()};
    unsigned c = 0;
    float x = pos.x;
    while (cur.next(c)) {
        // A space draws nothing but still advances x below.
        if (c != ' ') f->RenderChar(dl, px, ImVec2(x, pos.y), col, static_cast<ImWchar>(c));
        x += advance(f, px, c) + extra;
    }
}

float draw_wrapped(ImDrawList* dl, ImVec2 pos, float width, ImU32 col, const TextStyle& style, std::string_view text,
                   float line_height) {
    ImFont* f = font(style.family, style.size);
    if (f == nullptr) return 0.f;
    const float px = pt(style.size);
    const float line_h = line_height > 0.f ? line_height : px * 1.35f;
    const float extra = px * style.spacing;
    float y = pos.y;
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        // Greedy: take words while the line fits; an overlong word takes a line of its own.
        std::size_t taken = start, i = start;
        while (true) {
            std::size_t j = i;
            while (j < n && text[j] == ' ') ++j;
            std::size_t k = j;
            while (k < n && text[k] != ' ' && text[k] != '\n') ++k;
            // No word is left before the newline or the end of the text. With nothing taken, the
            // line stays blank but still adds its height.
            if (k == j) break;
            // Measured from the line start, so the spaces between words count. The first word
            // skips this test, which guarantees progress when it is wider than the line.
            if (taken > start && line_width(f, px, extra, text.substr(start, k - start)) > width) break;
            taken = k;
            i = k;
            if (k >= n || text[k] == '\n') break;
        }
        if (dl != nullptr && taken > start) draw_text(dl, ImVec2(pos.x, y), col, style, text.substr(start, taken - start));
        y += line_h;
        start = taken;
        while (start < n && text[start] == ' ') ++start;
        // Consumes a single newline per line, so "a\n\nb" takes three lines, the middle one blank.
        if (start < n && text[start] == '\n') ++start;
    }
    return y - pos.y;
}

void text_item(const TextStyle& style, ImU32 col, std::string_view text) {
    const ImVec2 size = mono_galley(style, text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    draw_text(ImGui::GetWindowDrawList(), pos, col, style, text);
    // Drawing to the draw list does not move the layout cursor; the Dummy claims the space so that
    // the next item lands after the text.
    ImGui::Dummy(size);
}

void wrapped_item(const TextStyle& style, ImU32 col, std::string_view text, float width, float line_height) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float h = draw_wrapped(ImGui::GetWindowDrawList(), pos, width, col, style, text, line_height);
    ImGui::Dummy(ImVec2(width, h));
}

}  // namespace tessaphon::ui
