// The describe subcommand: load the patch like every other subcommand, then describe it.
#include "cli/describe_cmd.h"

#include "cli/patch_source.h"
#include "state/describe.h"

namespace tessaphon::cli {

std::variant<std::string, std::string> describe_output(const Options& options) {
    auto loaded = load_patch(options);
    if (auto* err = std::get_if<std::string>(&loaded))
        return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(*err));
    return std::variant<std::string, std::string>(std::in_place_index<0>,
                                                  describe_current(std::get<LoadedPatch>(loaded).patch) + "\n");
}

}  // namespace tessaphon::cli
