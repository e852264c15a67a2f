// The buffered character stream: a 2048-byte buffer over the host's handle,
// its refill, tell and seek, and streams over further files.
#include <climits>
#include <cstdlib>

#include "io/char_stream.h"

extern "C" {

CharStream *VwBlockToChar(BlockHandle *block)
{
    auto *s = static_cast<CharStream *>(std::malloc(sizeof(CharStream)));
    if (s == nullptr)
        return nullptr;
    s->Avail = 0;
    s->BufLen = 0;
    s->BufPos = 0;
    s->Next = s->Buf;
    s->Block = block;
    return s;
}

BlockHandle *VwCharToBlock(CharStream *stream)
{
    BlockHandle *block = stream->Block;
    std::free(stream);
    return block;
}

// Called by char_next once Avail has gone below 0.  The new buffer follows
// the old one; the handle is first put back in step if anything moved it.
int32_t vxfilbuf(CharStream *s)
{
    BlockHandle *h = s->Block;
    s->BufPos += s->BufLen;

    uint32_t handlePos = 0;
    if (h->tell(h, &handlePos) != 0 || handlePos != s->BufPos)
        h->seek(h, VW_SEEK_SET, static_cast<int32_t>(s->BufPos));

    uint32_t got = 0;
    if (h->read(h, s->Buf, VW_STREAM_BUFSIZE, &got) != 0)
        got = 0;
    if (got > VW_STREAM_BUFSIZE) // a host that claims more than it was asked for
        got = VW_STREAM_BUFSIZE;
    s->BufLen = got;

    if (got == 0) {
        // The end of the data.  Each read past it has lowered Avail by one,
        // which keeps VwCharTell moving; hold it there rather than let the
        // next decrement wrap it to a positive count.
        if (s->Avail == INT16_MIN)
            s->Avail = INT16_MIN + 1;
        return END_OF_DATA;
    }
    s->Avail = static_cast<int16_t>(got - 1);
    s->Next = s->Buf + 1;
    return s->Buf[0];
}

uint32_t VwCharTell(CharStream *s)
{
    return char_tell(s);
}

int32_t VwCharSeek(CharStream *s, uint32_t offset, int16_t whence)
{
    BlockHandle *h = s->Block;
    if (whence == VW_SEEK_CUR) {
        offset += VwCharTell(s);
    } else if (whence == VW_SEEK_END) {
        uint32_t end = 0;
        if (h->seek(h, VW_SEEK_END, static_cast<int32_t>(offset)) != 0 || h->tell(h, &end) != 0)
            return VW_ERR_IO;
        offset = end;
    }

    if (offset >= s->BufPos && offset - s->BufPos < s->BufLen) {
        uint32_t into = offset - s->BufPos;
        s->Avail = static_cast<int16_t>(s->BufLen - into);
        s->Next = s->Buf + into;
        return VW_OK;
    }

    s->BufLen = 0;
    s->Avail = 0;
    s->BufPos = offset;
    return h->seek(h, VW_SEEK_SET, static_cast<int32_t>(offset)) == 0 ? VW_OK : VW_ERR_IO;
}

CharStream *VwCharBlockOpen(CharStream *stream, const char *name, uint16_t third)
{
    BlockHandle *block = VwBlockOpen(stream->Block, name, third);
    if (block == VW_BLOCK_FAILED)
        return VW_STREAM_FAILED;
    CharStream *opened = VwBlockToChar(block);
    if (opened == nullptr) {
        VwBlockClose(block);
        return VW_STREAM_FAILED;
    }
    return opened;
}

int32_t VwCharBlockClose(CharStream *stream)
{
    VwBlockClose(VwCharToBlock(stream));
    return VW_OK;
}

} // extern "C"
