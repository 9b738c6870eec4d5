// WHY IT SOUNDS LIKE THIS: the preset's story or a note about the patch, then one card
// per sentence of the description.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "state/describe.h"
#include "ui/frame/frame.h"
#include "ui/popovers/patch_actions.h"
#include "ui/popovers/popovers.h"
#include "ui/style/text.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// Draws the panel that explains the current sound: a title and introduction, one card per line of
// the description, and CLOSE. The texts come from describe_intro and describe_current and stay in
// a per-thread cache until the patch revision, the name or the library's size changes. Each frame
// measures the cards before drawing them, because the scroll area needs its height first.
void gap(float points) { ImGui::Dummy(ImVec2(0.f, pt(points))); }

// Splits at newlines and drops lines of only spaces, tabs or carriage returns: "A\n\nB" gives "A"
// and "B". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> non_blank_lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) out.push_back(line);
        // Without a final newline, end equals the size and end + 1 would pass the end; the cap
        // empties the view and so ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

}  // namespace

void draw_describe_pop(Frame& app, float width) {
    const Palette& pal = app.pal;
    text_item(kHeading, pal.text, "WHY IT SOUNDS LIKE THIS");
    gap(10.f);

    // Texts change only with the patch (or the library's names): they are rebuilt then, and the
    // popover's frames allocate nothing in between.
    struct Cache {
        // Starts at the largest value, so the first frame finds a mismatch and builds the texts
        // even for a document at revision 0.
        std::uint64_t rev = ~std::uint64_t{0};
        std::string name;
        std::size_t saved = 0;
        DescribeIntro intro;
        std::string description;
        std::vector<std::string_view> lines;  // into `description`
        std::vector<float> heights;
    };
    static thread_local Cache cache;
    if (cache.rev != app.doc.rev() || cache.name != app.doc.name() || cache.saved != app.user_patches.size()) {
        cache.intro = describe_intro(app);
        cache.description = describe_current(app.doc.patch());
        // Must follow the assignment above, since the old views point into the text it replaced.
        cache.lines = non_blank_lines(cache.description);
        cache.rev = app.doc.rev();
        cache.name = app.doc.name();
        cache.saved = app.user_patches.size();
    }
    wrapped_item(sans(12.f), pal.text, cache.intro.title, width);
    gap(6.f);
    wrapped_item(sans(12.f), pal.text, cache.intro.intro, width, pt(18.6f));

    gap(12.f);
    rlabel("THE BIG INGREDIENTS", pal);
    gap(6.f);

    const std::vector<std::string_view>& lines = cache.lines;
    const TextStyle style = sans(11.f);
    const float line_h = pt(16.5f), pad_x = pt(9.f), pad_y = pt(5.f), between = pt(4.f);
    float content = 0.f;
    const float card_w = width - pt(12.f);  // room for the scroll bar
    std::vector<float>& heights = cache.heights;
    heights.clear();
    for (std::string_view line : lines) {
        // With a null draw list the call only measures. The drawing pass below must use the same
        // width, style and line height, or the text would not fit its card.
        heights.push_back(draw_wrapped(nullptr, ImVec2(), card_w - 2.f * pad_x, pal.text, style, line, line_h) + 2.f * pad_y);
        content += heights.back() + between;
    }
    ImGui::BeginChild("##ingredients", ImVec2(width, std::min(content, pt(300.f))), false);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 end(at.x + card_w, at.y + heights[i]);
        dl->AddRectFilled(at, end, pal.card, pt(8.f));
        dl->AddRect(at, end, pal.line, pt(8.f), 0, pt(1.f));
        draw_wrapped(dl, ImVec2(at.x + pad_x, at.y + pad_y), card_w - 2.f * pad_x, pal.text, style, lines[i], line_h);
        ImGui::Dummy(ImVec2(card_w, heights[i] + between));
    }
    ImGui::EndChild();

    gap(10.f);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(row.x + width - (mono_galley(mono(10.f, 0.06f), "CLOSE").x + pt(24.f)), row.y));
    if (pill_ex("CLOSE", false, std::nullopt, pal)) app.popover = 0;
}

}  // namespace tessaphon::ui
