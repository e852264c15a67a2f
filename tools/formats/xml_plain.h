// The bytes of XML character data that go out as they are, tested many at
// a time: printable ASCII but for '&', '<' and '>'.  docx and the ODF body
// share these tests and add their own rules to them.
#ifndef ENWFORMATS_XML_PLAIN_H
#define ENWFORMATS_XML_PLAIN_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utf8.h"

namespace enwhost {
namespace xml_plain {

// '<' and '>' differ in one bit alone, so one test finds both.
constexpr uint8_t ANGLE_BIT = '<' ^ '>';
static_assert(('<' | ANGLE_BIT) == '>' && ANGLE_BIT == 2, "the angle brackets differ in bit 1 alone");

// The high bit of each of the eight bytes of `w` that does not go out as it
// is: a control, a byte from 0x80 up, or a markup character.
[[gnu::always_inline]] inline uint64_t word_escapes(uint64_t w)
{
    using namespace word_scan;
    // Controls and bytes from 0x80 up: the high bit of a byte, or of the
    // byte less 0x20.
    const uint64_t outside = (w - ONES * ASCII_SPACE) | w;
    return (outside | has_byte(w, '&') | has_byte(w | ONES * ANGLE_BIT, '>')) & HIGH_BITS;
}

#if defined(__SSE2__)
// Sixteen bytes tested at once: a lane of all ones where its byte goes out
// as it is.  The compare is signed, so the bytes from 0x80 up are below the
// space with the controls, and one compare keeps printable ASCII alone.
[[gnu::always_inline]] inline __m128i lanes(__m128i v)
{
    const __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(ASCII_SPACE - 1)));
    const __m128i markup =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                     _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(static_cast<char>(ANGLE_BIT))), _mm_set1_epi8('>')));
    return _mm_andnot_si128(markup, printable);
}
#endif

} // namespace xml_plain
} // namespace enwhost

#endif
