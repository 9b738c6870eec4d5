// Reading the renderer's tuning files.
#include "cli/tuning_option.h"

#include "tuning/scala.h"

namespace tessaphon::cli {

// An empty scale path returns an empty optional before the key map is looked at; a load error
// passes through as its text, otherwise only the table is kept.
std::variant<std::optional<TuningTable>, std::string> load_tuning_option(const Options& o) {
    if (o.tuning_scl.empty()) return std::optional<TuningTable>{};
    auto loaded = load_tuning(o.tuning_scl, o.tuning_kbm);
    if (auto* err = std::get_if<std::string>(&loaded)) return *err;
    return std::optional<TuningTable>(std::get<LoadedTuning>(loaded).table);
}

}  // namespace tessaphon::cli
