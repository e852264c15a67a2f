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

// A flag byte of a text header followed by a text-length byte: one that
// makes neither the whole body text nor a skip header.
inline bool has_text_length_byte(uint8_t flags)
{
    return !flags_make_whole_body_text(flags) && !(flags & FLAG_SKIP);
}

extern "C" int32_t VwStreamRead(CharStream *s, ProcData *proc)
{
    int16_t lineChars = 0; // characters sent since the call began or the last break
    uint8_t fullWidth = 0; // the current line ends between the full-width margins
    CharRun run;           // characters decoded and not yet sent

    restate_layout(proc);

    for (;;) {
        if (proc->LineState == LINE_HEADER) {
            // The headers of most records are taken in one step from the
            // buffer, each leaving the fields that check_line_type sets.
            // Once the text has ended, every header goes to check_line_type,
            // and the end is reported after it.
            const uint8_t *at = s->Next;
            const bool shortFlagged = takes_short_header(s, proc);
            if (shortFlagged && is_running_text(at[0])) {
                // Straight on to the text step, which leaves LineState at
                // LINE_HEADER.
                take_running_text_header(s, proc);
                fullWidth = 0;
            } else {
                if (shortFlagged && has_text_length_byte(at[0]) && at[2] != 0) {
                    // A ruler line, a marker line and the like: the length
                    // counts the text-length byte.
                    proc->LineFlags = at[0];
                    proc->BlockState = BLOCK_TEXT;
                    proc->LineLen = static_cast<int16_t>(at[2] - 1);
                    proc->TextLen = at[TEXT_HEADER_BYTES];
                    s->Next += LENGTH_HEADER_BYTES;
                    s->Avail = static_cast<int16_t>(s->Avail - LENGTH_HEADER_BYTES);
                } else {
                    check_line_type(s, proc);
                    if (proc->AtEnd) {
                        // A header read after the end (a skip header, say)
                        // must not leave the record to the next read call:
                        // that call too only reads a header and reports the
                        // end.
                        proc->LineState = LINE_HEADER;
                        run.send(proc);
                        so_break(proc, SO_BREAK_END);
                        return 0;
                    }
                }
                if (proc->LineState != LINE_TEXT) { // a plain header's text is next
                    if (is_ruler_line(proc->LineFlags)) // a ruler sends its layout
                        run.send(proc);
                    process_special_line(s, &lineChars, &fullWidth, proc);
                    if (proc->LineState != LINE_TEXT && proc->LineState != LINE_TEXT_SPECIAL)
                        continue;
                }
            }
        } else if (proc->LineState == LINE_SKIP) {
            // The body of a skip record holds nothing to decode.  It leaves no
            // trailing bytes behind either: the next record is read whole.
            char_skip(s, proc->LineLen);
            proc->TextLen = 0;
            proc->LineLen = 0;
            proc->NoBreak = 0;
        }

        // The text step, of LINE_TEXT and LINE_TEXT_SPECIAL.
        proc->LineState = LINE_HEADER;
        if (trailing_bytes(proc) > MARKER_BYTE_INDEX) // it may be a marker line, which calls
            run.send(proc);
        if (check_image_line(s, proc))
            continue;
        decode_line_text(s, proc, &lineChars, run, fullWidth);
        end_of_line(s, proc);
        if (line_end_breaks(&fullWidth, &lineChars, proc)) {
            run.send(proc);
            if (break_paragraph(&fullWidth, &lineChars, proc) == 0)
                return 0;
        }
    }
}
