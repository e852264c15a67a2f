// The next-byte, put-back and skip operations of the buffered character
// stream, written out inline at every place in the decoder that reads.
#ifndef ENW_IO_CHAR_STREAM_H
#define ENW_IO_CHAR_STREAM_H

#include <climits>

#include "enwfilter.h"

// The end-of-data value of the next-byte operation.
constexpr int32_t END_OF_DATA = -1;

// Next byte of the document, 0 to 255, or END_OF_DATA.  While the buffer
// lasts this touches only Avail and Next; otherwise the refill takes over.
__attribute__((always_inline)) inline int32_t char_next(CharStream *s)
{
    if (--s->Avail >= 0)
        return *s->Next++;
    return vxfilbuf(s);
}

// The stream's position, as VwCharTell gives it, worked out in place.
inline uint32_t char_tell(const CharStream *s)
{
    return s->BufPos + s->BufLen - static_cast<uint32_t>(static_cast<int32_t>(s->Avail));
}

// Returns the byte just read to the input, so that the next read yields it
// again.  Only once, and only right after char_next.  A byte that came from
// the buffer is still in it; a read that met the end of the data only gives
// its count back.
inline void char_put_back(CharStream *s)
{
    if (++s->Avail > 0)
        --s->Next;
}

// Right after char_next gave END_OF_DATA: passes n more bytes (none when n
// is 0 or less) that would each be one more read past the end.  The handle
// has said it holds no more, so they are not asked of it; each lowers
// Avail by one as such a read does, held at INT16_MIN + 1 (see vxfilbuf),
// so that VwCharTell goes on counting them.
inline void char_pass_end(CharStream *s, int32_t n)
{
    constexpr int32_t LOWEST_AVAIL = INT16_MIN + 1;
    if (n <= 0)
        return;
    const int32_t avail = s->Avail - n;
    s->Avail = static_cast<int16_t>(avail < LOWEST_AVAIL ? LOWEST_AVAIL : avail);
}

// Reads and discards n bytes (none when n is 0 or less): those the buffer
// holds at once, then, after each refill by the next-byte operation, as
// many of the rest as the new buffer holds.
inline void char_skip(CharStream *s, int32_t n)
{
    while (n > 0) {
        if (s->Avail >= n) {
            s->Avail = static_cast<int16_t>(s->Avail - n);
            s->Next += n;
            return;
        }
        if (s->Avail > 0) {
            n -= s->Avail;
            s->Next += s->Avail;
            s->Avail = 0;
        }
        --n;
        if (char_next(s) == END_OF_DATA) {
            char_pass_end(s, n);
            return;
        }
    }
}

#endif
