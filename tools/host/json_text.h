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

#include <cstring>
#include <string>
#include <string_view>

#include "utf8.h"

namespace enwhost {

// How the bytes of a JSON string's text are read: as UTF-8, or each byte as
// the code point of its value (the raw code page's text).
enum class JsonText { Utf8, Bytes };

// The most bytes one byte of text takes in a JSON string: "\u00XX".
constexpr size_t JSON_ESCAPE_MAX = 6;

// Whether a byte goes into a JSON string as it is: printable ASCII but the
// quote and the backslash.
inline bool json_plain(unsigned char c)
{
    return c >= ASCII_SPACE && c < FIRST_NON_ASCII && c != '"' && c != '\\';
}

// The byte at s[i], one that is not json_plain, as a JSON string holds it:
// a well-formed UTF-8 sequence it starts as it is (JsonText::Utf8), any
// other byte beyond ASCII as U+FFFD, or with JsonText::Bytes as "\u00XX",
// the quote and the backslash after a backslash, a control as "\u00XX".
// Writes at `out` (at most UTF8_MAX_LENGTH or JSON_ESCAPE_MAX bytes, and
// no more than JSON_ESCAPE_MAX for each byte taken) and moves it on;
// returns how many bytes of `s` it took.
inline size_t put_json_special(char *&out, std::string_view s, size_t i, JsonText as)
{
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    static constexpr char HEX[] = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= FIRST_NON_ASCII && as == JsonText::Utf8) {
        const size_t n = decode_utf8(s, i).length;
        if (n != 0) {
            std::memcpy(out, s.data() + i, n);
            out += n;
            return n;
        }
        std::memcpy(out, REPLACEMENT, sizeof REPLACEMENT - 1);
        out += sizeof REPLACEMENT - 1;
        return 1;
    }
    if (c == '"' || c == '\\') {
        out[0] = '\\';
        out[1] = static_cast<char>(c);
        out += 2;
        return 1;
    }
    std::memcpy(out, "\\u00", 4);
    out[4] = HEX[c >> 4];
    out[5] = HEX[c & 0xF];
    out += JSON_ESCAPE_MAX;
    return 1;
}

// Writes `s` as a quoted JSON string through `put(const char *, size_t)`.
template <class Put> void put_json_string(std::string_view s, JsonText as, Put &&put)
{
    put("\"", 1);
    size_t from = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (json_plain(c)) {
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
        char escaped[JSON_ESCAPE_MAX];
        char *end = escaped;
        i += put_json_special(end, s, i, as);
        put(escaped, static_cast<size_t>(end - escaped));
        from = i;
    }
    put(s.data() + from, s.size() - from);
    put("\"", 1);
}

// The text of `s` as a JSON string holds it, the quotes left out, written
// at `out`, which has room for JSON_ESCAPE_MAX * s.size() bytes; returns
// the end.  The same bytes as put_json_string's between its quotes, made
// a word at a time where the text is plain.
inline char *put_json_text(char *out, std::string_view s, JsonText as)
{
    using namespace word_scan;
    const char *p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (;;) {
        for (; i + WORD <= n; i += WORD, out += WORD) {
            const uint64_t w = load(p + i);
            if (has_high_byte(w) | has_byte_below(w, ASCII_SPACE) | has_byte(w, '"') | has_byte(w, '\\'))
                break;
            std::memcpy(out, &w, WORD);
        }
        while (i < n && json_plain(static_cast<unsigned char>(p[i])))
            *out++ = p[i++];
        if (i == n)
            return out;
        i += put_json_special(out, s, i, as);
    }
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
