// Routing edits behind the rack and the matrix: each takes the current graph and
// returns a new, normalised, user-made (tag "u") graph; nothing is edited in place.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "graph/graph.h"

namespace tessaphon {

inline constexpr int kNewLoopDepth = 40;  // percent, for loops made by an edit

// Removes from -> to when it exists; when it would close a cycle (to already reaches
// from, or from == to) adds the loop along the shortest chain to ... from instead;
// otherwise adds the edge. Out-of-range operators change nothing but the tag.
Graph route(const Graph& graph, int from, int to);
Graph toggle_carrier(const Graph& graph, int op);
// Removes the first loop made of `op` alone, or adds one.
Graph self_loop(const Graph& graph, int op);
// A run whose consecutive operators are not edges in that direction is dropped.
Graph add_loop_run(const Graph& graph, std::span<const int> ops);
// Disconnects `op`; a carrier hands the output to its modulators, and an operator
// with a single target bridges its modulators straight to that target.
Graph remove_op(const Graph& graph, int op);
// Attaches the first idle operator to the top of rack column `column`, or makes it a
// carrier when `column` is past the last column. No idle operator: `graph` unchanged.
Graph drop_in_column(const Graph& graph, std::size_t column);
// Sets the depth (0..100, clamped) of loop `index`; an index past the loops changes nothing but the tag.
Graph set_loop_depth(const Graph& graph, std::size_t index, int depth);

// Whether `route(graph, from, to)` would have to add a fifth loop, which it refuses
// (the window says so instead of changing nothing in silence).
bool route_needs_fifth_loop(const Graph& graph, int from, int to);
// The same for `self_loop(graph, op)` and `add_loop_run` of a run.
bool self_loop_needs_fifth_loop(const Graph& graph, int op);
inline bool loop_run_needs_fifth_loop(const Graph& graph) { return graph.loops.full(); }

// The status line for a refused fifth loop.
inline constexpr const char* kFifthLoopRefused =
    "A routing holds at most four feedback loops: remove one before adding another.";

// A random forest of 1..3 carriers with every operator active, sometimes with a loop.
Graph mutate(std::mt19937_64& rng);

}  // namespace tessaphon
