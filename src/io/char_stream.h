// The next-byte, put-back and skip operations of the buffered character
// stream, written out inline at every place in the decoder that reads.
#ifndef ENW_IO_CHAR_STREAM_H
#define ENW_IO_CHAR_STREAM_H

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

// Returns the byte just read to the input, so that the next read yields it
// again.  Only once, and only right after char_next.  A byte that came from
// the buffer is still in it; a read that met the end of the data only gives
// its count back.
inline void char_put_back(CharStream *s)
{
    if (++s->Avail > 0)
        --s->Next;
}

// Reads and discards n bytes (none when n is 0 or less).
inline void char_skip(CharStream *s, int32_t n)
{
    if (n <= 0)
        return;
    if (s->Avail >= n) {
        s->Avail = static_cast<int16_t>(s->Avail - n);
        s->Next += n;
        return;
    }
    while (n-- > 0)
        char_next(s);
}

#endif
