// JSON string writers.
#include "state/json_writer.h"

namespace tessaphon {
namespace {

// Turns text into quoted JSON strings; both public forms share one escaping loop and differ only
// in how backspace and form feed are written.
void append_u_escape(std::string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
}

void escape_into(std::string& out, std::string_view text, bool short_b_f) {
    // Room for the text and its two quotes; escapes may still grow the buffer. text must not point
    // into out, because growing can move the bytes.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\b':
                if (short_b_f) { out += "\\b"; continue; }
                break;
            case '\f':
                if (short_b_f) { out += "\\f"; continue; }
                break;
            default: break;
        }
        if (c < 0x20) append_u_escape(out, c);
        else out += ch;
    }
    out += '"';
}

}  // namespace

void json_escape_into(std::string& buffer, std::string_view text) { escape_into(buffer, text, true); }

void json_str_into(std::string& buffer, std::string_view text) { escape_into(buffer, text, false); }

std::string json_str(std::string_view text) {
    std::string s;
    json_str_into(s, text);
    return s;
}

}  // namespace tessaphon
