// Timed performance events for tessaphon-render (--at T:EVENT): parsing and engine commands.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_args.h"
#include "engine/offline.h"
#include "state/catalogue.h"

namespace tessaphon::cli {

// "T:EVENT", T in seconds (0..24 h). EVENT is one of: set key=value, hold|sustain|arp|seq|mute|freeze
// on|off, panic, bend V (-1..1), wheel V (0..1). A `set` is checked against the catalogue the way
// --set is. Error text on failure.
std::variant<EventSpec, std::string> parse_event(std::string_view text);

// The events as timed commands, in time order (stable). Each `set` is applied to a running copy of
// `patch` exactly like --set, and every parameter it changed (a routing change also moves `algo`,
// `fb` or `algoGraph`) becomes one SetNum or SetStr at the event's frame.
std::vector<TimedCmd> event_commands(std::span<const EventSpec> events, const P& patch, double rate);

}  // namespace tessaphon::cli
