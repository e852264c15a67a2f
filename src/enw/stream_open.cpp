// Opening a document: the format description, the starting values of the
// record, and the six-byte document header.
//
// Header: bytes 0-2 not examined; bytes 3-4 the offset of the first line
// record, little-endian; byte 5 below 64.
#include <cstring>

#include "enw/decoder.h"
#include "io/char_stream.h"

static void set_starting_values(ProcData *proc)
{
    proc->SeekPos = 0;
    proc->RulerPos = -1;
    proc->AtEnd = 0;
    proc->AttrBits = 0;
    proc->LineState = LINE_HEADER;
    proc->BlockState = BLOCK_NONE;
    proc->MarkerState = MARKER_NONE;
    proc->Justify = 0;
    proc->LineFlags = 1;
    proc->LeftCol = 0;
    proc->RightCol = DEFAULT_RIGHT_COLUMN;
    proc->CharHeight = DEFAULT_CHAR_HEIGHT;
    proc->NoBreak = 1;
    proc->TabCount = 0;
}

extern "C" {

int32_t VwStreamOpen(CharStream *stream, intptr_t, intptr_t, FileInfo *info, ProcData *proc)
{
    if (info != nullptr) {
        info->FormatTag = VwEnwOverlayId[0].FormatTag;
        info->FormatCount = 1;
        std::memcpy(info->FormatName, VwEnwOverlayId[0].FormatName, sizeof info->FormatName);
    }
    set_starting_values(proc);

    bool cutShort = false;
    for (int i = 0; i < 3; ++i)
        cutShort |= char_next(stream) == END_OF_DATA;
    int32_t low = char_next(stream);
    int32_t high = char_next(stream);
    int32_t check = char_next(stream);
    if (low == END_OF_DATA || high == END_OF_DATA || check == END_OF_DATA)
        cutShort = true;
    if (cutShort || check >= 64)
        return VW_ERR_REFUSED;

    (void)VwCharSeek(stream, static_cast<uint32_t>(low + 256 * high), VW_SEEK_SET);
    return VW_OK;
}

int32_t VwStreamSection(CharStream *, ProcData *proc)
{
    so_section(proc, 0);
    return VW_OK;
}

} // extern "C"
