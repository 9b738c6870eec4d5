// tessaphon-render describe: the plain-language account of a patch.
#pragma once

#include <string>
#include <variant>

#include "cli/cli_args.h"

namespace tessaphon::cli {

// The description of the patch the options load (one sentence per line, ending in a line
// feed), or the error text when the patch cannot be loaded.
std::variant<std::string, std::string> describe_output(const Options& options);

}  // namespace tessaphon::cli
