// The window's patch document: the only home of the patch the window shows and the only path by
// which it changes. Every change is clamped by the control table, stored here and pushed to the
// engine as the matching command, so the window's copy and the engine's copy never drift apart.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cmd.h"
#include "graph/graph.h"
#include "rt/cmd_queue.h"
#include "state/catalogue.h"
#include "state/seq_pattern.h"

namespace tessaphon::ui {

class PatchDoc {
public:
    explicit PatchDoc(std::shared_ptr<CmdQueue> cmds);

    const P& patch() const { return patch_; }
    // Bumped by every change of the patch: caches of derived texts and pictures key on it.
    std::uint64_t rev() const { return rev_; }
    // The factory preset the patch still is, if no edit has left it.
    const std::optional<std::size_t>& preset() const { return preset_; }
    const std::string& name() const { return name_; }

    // Single parameter edits; values outside the control table are clamped or dropped.
    // Returns whether the value was stored.
    bool set_num(std::string_view key, double value);
    bool set_str(std::string_view key, std::string_view value);
    bool set_val(std::string_view key, const PVal& value);
    // A lesson step's value, stored as given without touching the preset name.
    void set_raw(Key key, const PVal& value);
    void commit_seq(const SeqPattern& steps);
    // A routing from the rack, the matrix or the algorithm picker: the graph text, then FEEDBACK
    // showing its first loop's depth (0 without loops).
    void set_graph(const Graph& graph);

    // Whole-patch loads: one LoadPatch command each.
    void load_preset(std::size_t index);
    // Outside input (a library entry, a code, SURPRISE): sanitised over the defaults.
    void apply_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list);
    // The patch was saved under this name.
    void rename(std::string name) { name_ = std::move(name); }

    // A rate knob that a tempo sync switch has taken over.
    bool knob_parked(std::string_view key) const;

    void send(Cmd cmd) { cmds_->send(cmd); }
    CmdQueue& cmds() { return *cmds_; }
    const std::shared_ptr<CmdQueue>& cmds_shared() const { return cmds_; }

private:
    void changed() { ++rev_; }

    std::shared_ptr<CmdQueue> cmds_;
    P patch_ = P::init();
    std::uint64_t rev_ = 0;
    std::optional<std::size_t> preset_;
    std::string name_ = "Init Patch";
};

}  // namespace tessaphon::ui
