// UTF-8: the one decoder that tells a well-formed sequence from an
// ill-formed one, and the encoder.  Well-formed means what the Unicode
// standard allows: the shortest form, no surrogates (U+D800-U+DFFF), nothing
// past U+10FFFF, so no lead byte C0, C1 or F5-FF.  Everything the host
// writes as UTF-8 goes through these, so an output is valid for any input.
#ifndef ENWHOST_UTF8_H
#define ENWHOST_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace enwhost {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;
constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;
constexpr size_t UTF8_MAX_LENGTH = 4;
// Printable ASCII runs from the space to the tilde; DEL (0x7F) and the C0
// controls below it are not printable, and bytes from 0x80 up not ASCII.
constexpr uint8_t ASCII_SPACE = 0x20;
constexpr uint8_t ASCII_DEL = 0x7F;
constexpr uint8_t FIRST_NON_ASCII = 0x80;

// The code point at `s[i]` and the length of its sequence; a length of 0
// when the bytes there do not start a well-formed sequence (the caller
// then takes one byte as U+FFFD and goes on with the next).
struct DecodedUtf8 {
    uint32_t codePoint;
    size_t length;
};
inline DecodedUtf8 decode_utf8(std::string_view s, size_t i)
{
    const auto at = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
    const uint8_t b = at(0);
    if (b < 0x80)
        return {b, 1};
    // The lead byte gives the length and the range the second byte may
    // take, which rules out overlong forms, surrogates and values past
    // U+10FFFF.
    size_t length;
    uint32_t cp;
    uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, cp = b & 0x0Fu;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, cp = b & 0x07u;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {REPLACEMENT_CHARACTER, 0};
    }
    if (s.size() - i < length || at(1) < low || at(1) > high)
        return {REPLACEMENT_CHARACTER, 0};
    cp = cp << 6 | (at(1) & 0x3Fu);
    for (size_t k = 2; k < length; ++k) {
        if ((at(k) & 0xC0) != 0x80)
            return {REPLACEMENT_CHARACTER, 0};
        cp = cp << 6 | (at(k) & 0x3Fu);
    }
    return {cp, length};
}

// Whether all of `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Writes the UTF-8 of `cp` (at most U+10FFFF) at `out`; returns its length.
size_t put_utf8(char *out, uint32_t cp);

// Appends the UTF-8 of code point `cp`.
void append_utf8(std::string &out, uint32_t cp);

// Appends `s` with every byte that does not start a well-formed sequence
// replaced by U+FFFD.
void append_valid_utf8(std::string &out, std::string_view s);

// Text looked at a word (eight bytes) at a time, for the escapers of the
// output formats: most text is printable ASCII that goes out as it is, and
// one test a word finds the words that hold none of a format's special
// bytes.  Each test is exact in that it flags no word that holds none of
// them; which byte of a flagged word it was is left to a look at each.
namespace word_scan {

constexpr size_t WORD = sizeof(uint64_t);
constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGH_BITS = 0x8080808080808080u;

// The eight bytes at `p`, the first in the low bits.
inline uint64_t load(const char *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}
// The inverse of load: the eight bytes of `w` at `p`.
inline void store(char *p, uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    std::memcpy(p, &w, sizeof w);
}
// The `n` bytes at `p` (1 to WORD - 1) as load gives them, read without
// a byte past them, and `fill` in the bytes from the n-th on: two loads
// that overlap, of four bytes or of two, or the one byte.
inline uint64_t load_short(const char *p, size_t n, uint64_t fill)
{
    uint64_t w;
    if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, sizeof first);
        std::memcpy(&last, p + n - 4, sizeof last);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        first = __builtin_bswap32(first), last = __builtin_bswap32(last);
#endif
        w = first | uint64_t{last} << 8 * (n - 4);
    } else if (n >= 2) {
        uint16_t first, last;
        std::memcpy(&first, p, sizeof first);
        std::memcpy(&last, p + n - 2, sizeof last);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        first = __builtin_bswap16(first), last = __builtin_bswap16(last);
#endif
        w = first | uint64_t{last} << 8 * (n - 2);
    } else {
        w = static_cast<uint8_t>(p[0]);
    }
    return w | fill << 8 * n;
}
// Nonzero when a byte of `w` is `c`.
constexpr uint64_t has_byte(uint64_t w, uint8_t c)
{
    const uint64_t x = w ^ (ONES * c);
    return (x - ONES) & ~x & HIGH_BITS;
}
// Nonzero when a byte of `w` is below `n` (at most 0x80): a control, with
// 0x20.  Bytes from 0x80 up are not flagged.
constexpr uint64_t has_byte_below(uint64_t w, uint8_t n) { return (w - ONES * n) & ~w & HIGH_BITS; }
// Nonzero when a byte of `w` is 0x80 or above.
constexpr uint64_t has_high_byte(uint64_t w) { return w & HIGH_BITS; }

// Tests of each byte, exact byte by byte: bit 7 of each byte of the result
// says it of that byte alone.  `low7` is a word with bit 7 of every byte
// clear (w & LOW_BITS), so that no sum carries into the next byte.
constexpr uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;
// The bytes whose value is at least `n` (1 to 0x80).
constexpr uint64_t bytes_at_least(uint64_t low7, uint8_t n) { return (low7 + ONES * (0x80 - n)) & HIGH_BITS; }
// The bytes from `low` to `high` (at most 0x7E).
constexpr uint64_t bytes_between(uint64_t low7, uint8_t low, uint8_t high)
{
    return bytes_at_least(low7, low) & ~bytes_at_least(low7, static_cast<uint8_t>(high + 1));
}

} // namespace word_scan

// The characters of the well-formed UTF-8 `s`: its bytes but the
// continuation bytes (10xxxxxx), counted a word at a time.
inline size_t utf8_length(std::string_view s)
{
    using namespace word_scan;
    constexpr uint8_t CONTINUATION_MASK = 0xC0, CONTINUATION = 0x80;
    size_t continuations = 0, i = 0;
    for (; i + WORD <= s.size(); i += WORD) {
        const uint64_t w = load(s.data() + i);
        // Bit 7 set and bit 6 (shifted up into bit 7's place) clear: a 1 in
        // each such byte, and the multiplication sums the bytes into the top one.
        const uint64_t ones = (w & ~(w << 1) & HIGH_BITS) >> 7;
        continuations += static_cast<size_t>((ones * ONES) >> 56);
    }
    for (; i < s.size(); ++i)
        continuations += (static_cast<uint8_t>(s[i]) & CONTINUATION_MASK) == CONTINUATION;
    return s.size() - continuations;
}

} // namespace enwhost

#endif
