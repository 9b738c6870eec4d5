// An App without sound hardware, and a reader for the commands it sent to the engine.
#pragma once

#include <memory>
#include <vector>

#include "ui/app/app.h"

namespace tessaphon::ui::testing {

struct AppFixture {
    AppFixture() : app(SettingsStore{}, std::nullopt, std::nullopt) { drain(); }

    // Every command sent since the last call, payloads freed.
    std::vector<Cmd> drain() {
        std::vector<Cmd> out;
        Cmd c;
        while (app.cmds->pop(c)) {
            out.push_back(c);
            c.free_payload();
            out.back().text = nullptr;
            out.back().patch = nullptr;
        }
        return out;
    }

    App app;
};

}  // namespace tessaphon::ui::testing
