// --tuning / --kbm for tessaphon-render: the files read once, before rendering starts.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/cli_args.h"
#include "tuning/tuning_table.h"

namespace tessaphon::cli {

// The key table the options ask for (none: 12-TET), or the one-line error naming file and line.
std::variant<std::optional<TuningTable>, std::string> load_tuning_option(const Options& options);

}  // namespace tessaphon::cli
