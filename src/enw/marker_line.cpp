// Marker lines: records whose eleventh trailing byte (MARKER_BYTE_INDEX) is a
// marker code.  They
// open and close regions or stand for a special character, and are consumed
// whole without text or line end.
#include "enw/decoder.h"
#include "io/char_stream.h"

// Ends the region of `state` if it is the one open, else starts one.
static void toggle_region(ProcData *proc, uint8_t state, int32_t kind)
{
    if (proc->MarkerState == state) {
        proc->MarkerState = MARKER_NONE;
        so_break(proc, SO_BREAK_REGION_END);
        return;
    }
    proc->MarkerState = state;
    so_break(proc, SO_BREAK_REGION_START);
    so_region(proc, kind, kind == SO_REGION_CODE3 ? SO_REGION_VALUE_CODE3 : SO_REGION_VALUE_CODE12);
}

int32_t check_image_line(CharStream *s, ProcData *proc)
{
    const int32_t rest = trailing_bytes(proc);
    if (rest <= MARKER_BYTE_INDEX)
        return 0;

    // The marker byte, counted from the record's text, where the stream
    // stands.  When the buffer holds it, it is looked at there, and the
    // stream is moved only for a marker line, past the byte, as the seek and
    // the read would have moved it.
    const int32_t markerAt = proc->TextLen + MARKER_BYTE_INDEX;
    int32_t code;
    if (s->Avail > markerAt) {
        code = s->Next[markerAt];
        if (!is_marker_line_code(code))
            return 0;
        s->Next += markerAt + 1;
        s->Avail = static_cast<int16_t>(s->Avail - (markerAt + 1));
    } else {
        const uint32_t start = VwCharTell(s);
        (void)VwCharSeek(s, start + static_cast<uint32_t>(markerAt), VW_SEEK_SET);
        code = char_next(s);
        if (!is_marker_line_code(code)) {
            (void)VwCharSeek(s, start, VW_SEEK_SET);
            return 0;
        }
    }

    switch (code) {
    case 1: toggle_region(proc, MARKER_REGION, SO_REGION_CODE1); break;
    case 2: toggle_region(proc, MARKER_REGION, SO_REGION_CODE2); break;
    case 3:
    case 16: toggle_region(proc, MARKER_FRAME, SO_REGION_CODE3); break;
    case 10: so_special_char(proc, SO_SPECIAL_MARK_KIND, SO_SPECIAL_MARK_CODE); break;
    default: break; // a marker line that sends nothing
    }
    // The rest of the record after the marker byte.
    char_skip(s, rest - (MARKER_BYTE_INDEX + 1));
    return 1;
}
