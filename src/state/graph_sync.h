// Keeps the three routing keys of a patch in agreement: algoGraph (full graph text),
// algo (classic algorithm number) and fb (first feedback loop depth).
#pragma once

#include <memory_resource>
#include <string>

#include "state/catalogue.h"

namespace tessaphon {

// After a whole-patch load. With `has_graph` (the loaded list held algoGraph) the graph
// wins: fb becomes its first loop's depth (0 without loops) and the text is made
// canonical; an fb that already rounds to that depth (40.5 for depth 41) is kept, so a
// copied patch comes back exactly. Otherwise algo and fb win and algoGraph becomes their
// classic graph.
void migrate_graph(P& patch, bool has_graph);

// The canonical text migrate_graph builds for a load without algoGraph: the classic graph
// of algo (truncated) with fb (rounded halves up) as its loop depth.
std::string classic_graph_text(const P& patch);

// After a single edit of `key`, in the engine and in the window's patch alike: fb sets the
// first loop's depth (rounded, 0..100; fb becomes 0 when the graph has no loop), algo
// rebuilds the classic graph, algoGraph sets fb as a load does (migrate_graph); other keys
// change nothing.
// Audio thread: allocates nothing once algoGraph has the capacity of a canonical text
// and `spill` (where the parse tree of a dense stored text overflows) is not the heap.
void sync_graph(P& patch, Key key,
                std::pmr::memory_resource* spill = std::pmr::get_default_resource()) noexcept;

// The classic algorithm as an index 0..5 (algo 0 or NaN gives 0).
int algo_index(const P& patch) noexcept;

}  // namespace tessaphon
