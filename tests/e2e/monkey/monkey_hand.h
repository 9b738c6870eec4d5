// The monkey's hand: a seeded stream of random gestures on the window (clicks, right clicks,
// double clicks, drags, wheel turns, typed keys and chords), each one xdotool argument vector.
// The same seed and the same layout give the same gestures, so a failing run can be repeated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessaphon::testing {

// A control the window reported (VOREL_LAYOUT line: key x0 y0 x1 y1, window pixels).
struct Spot {
    std::string key;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Gesture {
    std::string what;               // one line for the action log
    std::vector<std::string> args;  // xdotool arguments
    int events = 0;                 // input events it sends (presses, releases, moves, wheel steps)
};

class MonkeyHand {
public:
    MonkeyHand(std::uint64_t seed, std::string window, int width, int height)
        : rng_(seed), window_(std::move(window)), width_(width), height_(height) {}

    Gesture next(const std::vector<Spot>& spots) {
        const int pick = uniform(0, 99);
        if (pick < 34) return click(target(spots), 1, 1);
        if (pick < 40) return click(target(spots), 3, 1);
        if (pick < 44) return click(target(spots), 1, 2);
        if (pick < 58) return drag(target(spots));
        if (pick < 68) return wheel(target(spots));
        if (pick < 88) return type();
        if (pick < 94) return chord();
        return click(anywhere(), 1, 1);
    }

    // Keys the hand may have typed; all released at the end however a gesture ended.
    static const std::vector<std::string>& keys() {
        static const std::vector<std::string> k = [] {
            std::vector<std::string> v;
            for (char c = 'a'; c <= 'z'; ++c) v.emplace_back(1, c);
            for (char c = '0'; c <= '9'; ++c) v.emplace_back(1, c);
            for (const char* n : {"space", "Escape", "Tab", "Return", "BackSpace", "Delete", "Home", "End", "Left", "Right",
                                  "Up", "Down", "minus", "equal", "comma", "period", "semicolon", "apostrophe", "slash",
                                  "bracketleft", "bracketright", "F2", "Shift_L", "Control_L"})
                v.emplace_back(n);
            return v;
        }();
        return k;
    }

private:
    struct Point {
        int x, y;
        std::string on;
    };

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Point anywhere() { return {uniform(0, width_ - 1), uniform(0, height_ - 1), "anywhere"}; }

    // Mostly a control the window drew (knobs, and often the named buttons that open tabs,
    // popovers and lessons), anywhere inside its rectangle; sometimes any point, since gaps and
    // edges matter too.
    Point target(const std::vector<Spot>& spots) {
        if (spots.empty() || uniform(0, 9) == 0) return anywhere();
        std::vector<const Spot*> named;
        for (const Spot& s : spots)
            if (s.key.rfind('#', 0) == 0) named.push_back(&s);
        const bool prefer_named = !named.empty() && uniform(0, 1) == 0;
        const Spot& s = prefer_named ? *named[static_cast<std::size_t>(uniform(0, static_cast<int>(named.size()) - 1))]
                                     : spots[static_cast<std::size_t>(uniform(0, static_cast<int>(spots.size()) - 1))];
        const int x0 = static_cast<int>(s.x0), x1 = std::max(x0, static_cast<int>(s.x1) - 1);
        const int y0 = static_cast<int>(s.y0), y1 = std::max(y0, static_cast<int>(s.y1) - 1);
        return {std::clamp(uniform(x0, x1), 0, width_ - 1), std::clamp(uniform(y0, y1), 0, height_ - 1), s.key};
    }

    std::vector<std::string> move_to(const Point& p) {
        return {"mousemove", "--window", window_, std::to_string(p.x), std::to_string(p.y)};
    }

    static void append(std::vector<std::string>& a, std::initializer_list<std::string> more) { a.insert(a.end(), more); }

    Gesture click(const Point& p, int button, int times) {
        Gesture g{(times == 2 ? "double-click " : "click ") + std::to_string(button) + " " + p.on + " " +
                      std::to_string(p.x) + "," + std::to_string(p.y),
                  move_to(p), 1 + 2 * times};
        append(g.args, {"sleep", "0.03", "click", "--repeat", std::to_string(times), "--delay", "50", std::to_string(button),
                        "sleep", "0.04"});
        return g;
    }

    Gesture drag(const Point& p) {
        Gesture g{"drag " + p.on + " from " + std::to_string(p.x) + "," + std::to_string(p.y), move_to(p), 3};
        append(g.args, {"sleep", "0.03", "mousedown", "1"});
        const int steps = uniform(2, 8);
        int x = p.x, y = p.y;
        for (int i = 0; i < steps; ++i) {
            x = std::clamp(x + uniform(-120, 120), 0, width_ - 1);
            y = std::clamp(y + uniform(-120, 120), 0, height_ - 1);
            append(g.args, {"sleep", "0.03", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
            ++g.events;
        }
        append(g.args, {"sleep", "0.03", "mouseup", "1", "sleep", "0.03"});
        g.what += " to " + std::to_string(x) + "," + std::to_string(y);
        return g;
    }

    Gesture wheel(const Point& p) {
        const std::array<int, 4> buttons{4, 5, 6, 7};  // up, down, left, right
        const int button = buttons[static_cast<std::size_t>(uniform(0, 9) < 8 ? uniform(0, 1) : uniform(2, 3))];
        const int turns = uniform(1, 12);
        Gesture g{"wheel " + std::to_string(button) + " x" + std::to_string(turns) + " " + p.on, move_to(p), 1 + 2 * turns};
        append(g.args, {"sleep", "0.03", "click", "--repeat", std::to_string(turns), "--delay", "20", std::to_string(button)});
        return g;
    }

    std::string some_key() {
        const auto& k = keys();
        std::string key = k[static_cast<std::size_t>(uniform(0, static_cast<int>(k.size()) - 3))];  // not the modifiers alone
        const int mod = uniform(0, 19);
        if (mod == 0) return "ctrl+" + key;
        if (mod == 1) return "shift+" + key;
        return key;
    }

    Gesture type() {
        const int count = uniform(1, 6);
        Gesture g{"type", {}, 0};
        for (int i = 0; i < count; ++i) {
            const std::string key = some_key();
            g.what += " " + key;
            append(g.args, {"keydown", key, "sleep", uniform(0, 3) == 0 ? "0.4" : "0.06", "keyup", key, "sleep", "0.03"});
            g.events += 2;
        }
        return g;
    }

    // Several keys down together (notes of the computer keyboard, or anything), released in
    // a random order.
    Gesture chord() {
        const auto& k = keys();
        std::vector<std::string> held;
        const int count = uniform(2, 5);
        for (int i = 0; i < count; ++i) held.push_back(k[static_cast<std::size_t>(uniform(0, 25))]);
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        Gesture g{"chord", {"keydown"}, 0};
        for (const auto& h : held) {
            g.args.push_back(h);
            g.what += " " + h;
        }
        append(g.args, {"sleep", "0.3", "keyup"});
        std::shuffle(held.begin(), held.end(), rng_);
        for (const auto& h : held) g.args.push_back(h);
        g.events = 2 * static_cast<int>(held.size());
        return g;
    }

    std::mt19937_64 rng_;
    std::string window_;
    int width_, height_;
};

}  // namespace tessaphon::testing
