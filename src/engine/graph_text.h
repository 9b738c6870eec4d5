// The engine's routing-text work on the audio thread: compile and keep algoGraph in step, without allocating.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "graph/compiled_graph.h"
#include "state/catalogue.h"

namespace tessaphon {

struct Graph;

// parse_graph + compile_graph; the parse runs in a stack arena.
CompiledGraph compile_graph_text(std::string_view text) noexcept;

// After a single "fb" or "algo" edit: rewrites algoGraph the way `sync_graph`
// does, but formats the canonical text into a fixed buffer so the store fits
// the slot's reserved capacity instead of building a temporary string.
void sync_graph_in_place(P& patch, Key key) noexcept;

// Canonical text of `graph` into `out`; returns the length written, or 0 when
// `out` is too small. Same text as graph_string.
std::size_t write_graph_text(const Graph& graph, std::span<char> out) noexcept;

}  // namespace tessaphon
