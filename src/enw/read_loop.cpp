// The read loop: restates the layout in force, then works through the line
// records until the host stops at a paragraph break or the text ends.  The
// states it moves through, and which routine moves them, are drawn in
// decoder.h.
#include "enw/decoder.h"
#include "io/char_stream.h"

// Sends the layout and character state in force, as every read call starts.
static void restate_layout(ProcData *proc)
{
    send_ruler_margins(proc);
    so_para_align(proc, para_align(proc->Justify));
    check_attributes(proc);
    PutTabstops(proc);
    so_char_height(proc, proc->CharHeight);
}

extern "C" int32_t VwStreamRead(CharStream *s, ProcData *proc)
{
    int16_t lineChars = 0; // characters sent since the call began or the last break
    uint8_t fullWidth = 0; // the current line ends between the full-width margins
    CharRun run;           // characters decoded and not yet sent

    restate_layout(proc);

    for (;;) {
        switch (proc->LineState) {
        case LINE_HEADER:
            check_line_type(s, proc);
            if (proc->AtEnd) {
                // A header read after the end (a skip header, say) must not
                // leave the record to the next read call: that call too only
                // reads a header and reports the end.
                proc->LineState = LINE_HEADER;
                run.send(proc);
                so_break(proc, SO_BREAK_END);
                return 0;
            }
            if (proc->LineState != LINE_TEXT) {
                if (is_ruler_line(proc->LineFlags)) // a ruler sends its layout
                    run.send(proc);
                process_special_line(s, &lineChars, &fullWidth, proc);
            }
            break;

        case LINE_SKIP:
            // The body of a skip record holds nothing to decode.  It leaves no
            // trailing bytes behind either: the next record is read whole.
            char_skip(s, proc->LineLen);
            proc->TextLen = 0;
            proc->LineLen = 0;
            proc->NoBreak = 0;
            proc->LineState = LINE_TEXT;
            break;

        default: // LINE_TEXT, LINE_TEXT_SPECIAL
            proc->LineState = LINE_HEADER;
            if (trailing_bytes(proc) > MARKER_BYTE_INDEX) // it may be a marker line, which calls
                run.send(proc);
            if (check_image_line(s, proc))
                break;
            decode_line_text(s, proc, &lineChars, run);
            end_of_line(s, proc);
            if (line_end_breaks(&fullWidth, &lineChars, proc)) {
                run.send(proc);
                if (break_paragraph(&fullWidth, &lineChars, proc) == 0)
                    return 0;
            }
            break;
        }
    }
}
