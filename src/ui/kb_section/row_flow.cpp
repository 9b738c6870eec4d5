// Row placement and widget sizes of the keyboard section.
#include "ui/kb_section/row_flow.h"

#include <algorithm>

#include "state/fmt.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"

namespace tessaphon::ui {

// Places widgets by sizes worked out beforehand. A row is built at the layout cursor, place is
// called before each widget, and finish closes the row once. The flow advances by the size it is
// given and never reads back what was drawn, so the size functions here have to agree with the
// widgets they describe.
RowFlow::RowFlow(float width, float line_height, float gap)
    : origin_(ImGui::GetCursorScreenPos()), width_(width), line_h_(line_height), gap_(gap) {}

void RowFlow::place(ImVec2 size) {
    // With width 200, gap 8 and x_ at 150, an item of 50 would reach 208 and wraps. The first item
    // on a line is never wrapped, so one wider than the row cannot leave an empty line.
    if (!first_ && x_ + gap_ + size.x > width_) {
        x_ = 0.f;
        // Lines are half a gap apart: height 34 and gap 8 give a step of 38.
        y_ += line_h_ + gap_ * 0.5f;
        first_ = true;
    }
    if (!first_) x_ += gap_;
    // An item taller than the line starts at its top instead of above it.
    ImGui::SetCursorScreenPos(ImVec2(origin_.x + x_, origin_.y + y_ + std::max(0.f, (line_h_ - size.y) * 0.5f)));
    x_ += size.x;
    first_ = false;
}

void RowFlow::finish() {
    ImGui::SetCursorScreenPos(origin_);
    // Covers all lines with one item, so ImGui's layout continues below the whole row, not below
    // the last widget.
    ImGui::Dummy(ImVec2(width_, y_ + line_h_));
}

ImVec2 pill_size(std::string_view label) {
    const ImVec2 ts = mono_galley(mono(10.f, 0.06f), label);
    return ImVec2(ts.x + pt(24.f), ts.y + pt(14.f));
}

ImVec2 chip_size(std::string_view label) {
    const ImVec2 ts = mono_galley(mono(10.f), label);
    return ImVec2(ts.x + pt(16.f), ts.y + pt(8.f));
}

ImVec2 stat_size(std::string_view text, float size_pt) { return mono_galley(mono(size_pt), text); }

ImVec2 rlabel_size(std::string_view text) { return mono_galley(mono(8.5f, 0.14f), text); }

ImVec2 seg_size(std::span<const std::string_view> labels) {
    // Three labels have two 2-point gaps between them. The empty case is split off because size()
    // - 1 would wrap around on an unsigned zero.
    float w = pt(4.f) + pt(2.f) * static_cast<float>(labels.empty() ? 0 : labels.size() - 1), h = 0.f;
    for (std::string_view l : labels) {
        const ImVec2 s = mono_galley(mono(9.5f), l);
        w += s.x + pt(16.f);
        h = std::max(h, s.y);
    }
    return ImVec2(w, h + pt(12.f));
}

ImVec2 rail_seg_size(std::string_view key, std::string_view caption) {
    const KnobSpec* spec = choice_spec(key);
    if (spec == nullptr) return ImVec2(0.f, 0.f);
    const ImVec2 c = mono_galley(mono(8.5f, 0.14f), caption);
    const ImVec2 s = seg_size(spec->option_labels);
    return ImVec2(c.x + pt(6.f) + s.x, std::max(c.y, s.y));
}

ImVec2 rail_dial_size(std::string_view key, double value) {
    const KnobSpec* spec = knob_spec_ext(key);
    if (spec == nullptr) return ImVec2(0.f, 0.f);
    Fmt::Buffer buf;
    const std::string_view shown = Fmt::format_into(buf, spec->fmt_kind(), value);
    // Label and value share a column, so the wider text sets the width.
    const float text_w = std::max(mono_galley(mono(8.5f, 0.12f), spec->label).x, mono_galley(mono(10.f), shown).x);
    return ImVec2(pt(30.f) + pt(9.f) + text_w, pt(34.f));
}

ImVec2 vsep_size() { return pt(9.f, 34.f); }

}  // namespace tessaphon::ui
