// Quoted, escaped JSON strings for patch codes and for the library file.
#pragma once

#include <string>
#include <string_view>

namespace tessaphon {

// Appends "text" with the short escapes \b \t \n \f \r \" \\ and \u00xx for the other
// control characters; slash and non-ASCII bytes are written unchanged. Patch codes.
void json_escape_into(std::string& buffer, std::string_view text);

// As json_escape_into, except that backspace and form feed use the \u00xx form.
// Library file and exported lists.
std::string json_str(std::string_view text);
void json_str_into(std::string& buffer, std::string_view text);

}  // namespace tessaphon
