// Text as JSON: one writer of JSON strings for every JSON the host and its
// outputs make (the json format, the report, identification's --json).
//
// A JSON string written here is always valid UTF-8 and valid JSON, whatever
// bytes it is given: '"', '\' and the C0 controls are escaped (as \u00XX,
// so a newline in a name stays on its line), and a byte that does not start
// a well-formed UTF-8 sequence becomes U+FFFD.
//
// A file name need not be UTF-8, and U+FFFD loses its bytes.  So a JSON
// object that holds a name writes, beside the field "KEY", a field
// "KEY_bytes" whenever the name is not valid UTF-8: the name's bytes in
// lowercase hexadecimal, two digits a byte, in order.  A reader recovers
// the exact name from it (bytes.fromhex in Python); a name that is valid
// UTF-8 has no such field, its string being exact.
#ifndef ENWHOST_JSON_TEXT_H
#define ENWHOST_JSON_TEXT_H

#include <cstdio>
#include <string>
#include <string_view>

#include "utf8.h"

namespace enwhost {

// How the bytes of a JSON string's text are read: as UTF-8, or each byte as
// the code point of its value (the raw code page's text).
enum class JsonText { Utf8, Bytes };

// Writes `s` as a quoted JSON string through `put(const char *, size_t)`.
template <class Put> void put_json_string(std::string_view s, JsonText as, Put &&put)
{
    constexpr unsigned FIRST_NON_CONTROL = 0x20, FIRST_NON_ASCII = 0x80;
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    put("\"", 1);
    size_t from = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= FIRST_NON_CONTROL && c < FIRST_NON_ASCII && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= FIRST_NON_ASCII && as == JsonText::Utf8) {
            const size_t n = decode_utf8(s, i).length;
            if (n != 0) {
                i += n;
                continue;
            }
        }
        put(s.data() + from, i - from);
        if (c == '"' || c == '\\') {
            const char esc[2] = {'\\', static_cast<char>(c)};
            put(esc, 2);
        } else if (c >= FIRST_NON_ASCII && as == JsonText::Utf8) {
            put(REPLACEMENT, sizeof REPLACEMENT - 1);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            put(buf, 6);
        }
        from = ++i;
    }
    put(s.data() + from, s.size() - from);
    put("\"", 1);
}

// `s` (UTF-8) as a quoted JSON string.
std::string json_string(std::string_view s);

// The bytes of `s` in lowercase hexadecimal, two digits a byte.
std::string hex_bytes(std::string_view s);

// The members of an object that hold the name `name` under `key`:
// "KEY":"NAME", and when the name is not valid UTF-8 also
// ,"KEY_bytes":"HEX" (no separator before the first member).
std::string json_name_members(std::string_view key, std::string_view name);

} // namespace enwhost

#endif
