/*
 * Builds JSON strings and object members, adding a hex copy of any name that is not valid UTF-8.
 */
#include "json_text.h"

namespace enwhost {

std::string json_string(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    put_json_string(s, JsonText::Utf8, [&](const char *p, size_t n) { out.append(p, n); });
    return out;
}

std::string hex_bytes(std::string_view s)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * s.size());
    // Unsigned, since a negative char would index outside DIGITS; 0xE9 gives "e9".
    for (unsigned char c : s) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 0xF];
    }
    return out;
}

// Returns members without braces, so the caller supplies the object; an invalid name under "file"
// also yields "file_bytes".
std::string json_name_members(std::string_view key, std::string_view name)
{
    std::string out = json_string(key) + ":" + json_string(name);
    if (!is_valid_utf8(name)) {
        out += ",";
        out += json_string(std::string(key) + "_bytes");
        out += ":\"" + hex_bytes(name) + "\"";
    }
    return out;
}

} // namespace enwhost
