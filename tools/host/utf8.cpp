/*
 * Steps through byte strings with decode_utf8, whose length of 0 marks an ill-formed byte, to
 * check or repair them, and encodes code points through put_utf8, which also supplies the repair's
 * U+FFFD.
 */
#include "utf8.h"

namespace enwhost {

bool is_valid_utf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t n = decode_utf8(s, i).length;
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

size_t put_utf8(char *out, uint32_t cp)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        // U+00FC, for example: 0xFC >> 6 is 3, which gives C3, and the low six bits, 0x3C, give
        // BC.
        out[0] = static_cast<char>(0xC0 | cp >> 6);
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | cp >> 12);
        out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | cp >> 18);
    out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void append_utf8(std::string &out, uint32_t cp)
{
    char buf[UTF8_MAX_LENGTH];
    out.append(buf, put_utf8(buf, cp));
}

void append_valid_utf8(std::string &out, std::string_view s)
{
    size_t from = 0, i = 0;
    while (i < s.size()) {
        const size_t n = decode_utf8(s, i).length;
        if (n != 0) {
            i += n;
            continue;
        }
        // Well-formed text goes out in one run up to the bad byte. Only that byte is then skipped:
        // "a", FF, "b" gives "a", U+FFFD, "b".
        out.append(s.data() + from, i - from);
        append_utf8(out, REPLACEMENT_CHARACTER);
        from = ++i;
    }
    out.append(s.data() + from, s.size() - from);
}

} // namespace enwhost
