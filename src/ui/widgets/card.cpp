// Framed cards: content in the front channel, the frame behind it.
#include "ui/widgets/card.h"

#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

// The group, style variable, ID and splitter opened here stay open until end_card closes them, so
// the two calls must pair up.
Card begin_card(std::string_view id, float width, float top_pt) {
    Card card{ImGui::GetCursorScreenPos(), width, &frame_splitter()};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter->Split(dl, 2);
    // Content goes to channel 1 while channel 0 waits for the frame, whose height is not known
    // yet.
    card.splitter->SetCurrentChannel(dl, 1);
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.f, 0.f));
    ImGui::SetCursorScreenPos(ImVec2(card.origin.x + pt(16.f), card.origin.y + pt(top_pt)));
    ImGui::BeginGroup();
    return card;
}

void end_card(const Card& card, float bottom_pt, const Palette& pal) {
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so its rectangle must be read before another
    // item is submitted.
    const float bottom = ImGui::GetItemRectMax().y + pt(bottom_pt);
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter->SetCurrentChannel(dl, 0);
    const ImVec2 max(card.origin.x + card.width, bottom);
    dl->AddRectFilled(card.origin, max, live(pal.panel), pt(14.f));
    dl->AddRect(card.origin, max, live(pal.line), pt(14.f), 0, pt(1.f));
    card.splitter->Merge(dl);
    // The dummy item starts again at the card's origin, so the parent's layout counts the margins
    // too.
    ImGui::SetCursorScreenPos(card.origin);
    ImGui::Dummy(ImVec2(card.width, bottom - card.origin.y));
}

}  // namespace tessaphon::ui
