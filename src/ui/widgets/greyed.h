// Greys what is drawn inside its scope and makes it take no input: controls a challenge holds
// fixed, and sections the mode switches off. Window thread.
#pragma once

#include <imgui.h>

namespace tessaphon::ui {

// How far greyed controls fade (the toolkit's disabled alpha): a challenge's locked controls,
// and the sections the current mode leaves unused.
inline constexpr float kLockedAlpha = 0.4f;
inline constexpr float kOffAlpha = 0.32f;

class Greyed {
public:
    // Does nothing when `on` is false.
    Greyed(bool on, float alpha) : on_(on) {
        if (!on_) return;
        ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, alpha);
        ImGui::BeginDisabled(true);
    }
    ~Greyed() {
        if (!on_) return;
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
    }
    Greyed(const Greyed&) = delete;
    Greyed& operator=(const Greyed&) = delete;

private:
    bool on_;
};

}  // namespace tessaphon::ui
