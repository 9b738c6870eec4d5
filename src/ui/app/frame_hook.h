// A part that rides along the window's frame loop without being part of the window: the link to
// a plugin host when the window is a plugin's UI. Window thread.
#pragma once

#include <string>

namespace tessaphon::ui {

struct App;

class FrameHook {
public:
    virtual ~FrameHook() = default;
    // Every pass of the loop, drawn or not: true when something changed that should be drawn.
    // Setting app.quit ends the window.
    virtual bool poll(App& app) = 0;
    // After each frame's App::update: the frame's edits are there to be carried.
    virtual void after_update(App& app) = 0;
    // The longest the loop may sleep between polls, seconds.
    virtual double poll_interval() const = 0;
    // The window's title.
    virtual std::string title() const = 0;
};

}  // namespace tessaphon::ui
