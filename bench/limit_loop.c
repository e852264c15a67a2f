/*
 * Drives output routines straight from memory, either one call per byte or from a recorded call
 * list whose characters and wide arguments are consumed through two advancing pointers.
 */
#include "limit_loop.h"

void enw_limit_loop(const uint8_t *bytes, size_t size, SoCharRtn fn, intptr_t user1, intptr_t user2)
{
    for (size_t i = 0; i < size; ++i)
        fn(bytes[i], user1, user2);
}

void enw_replay_calls(const EnwCall *calls, size_t n, const uint8_t *text, const int32_t *wide,
                      const EnwReplayRoutines *r, intptr_t user1, intptr_t user2)
{
    for (size_t i = 0; i < n; ++i) {
        const EnwCall c = calls[i];
        if (c.id == SO_CHAR) {
            /* Held in a local so the loop need not reload the pointer from r after each call. */
            const SoCharRtn ch = r->ch;
            for (int32_t k = 0; k < c.b; ++k)
                ch(text[k], user1, user2);
            /* Runs of 5 and then 3 read text[0] to text[4], then text[5] to text[7]. */
            text += c.b;
            continue;
        }
        switch (c.id) {
        case SO_SPECIALCHAR: r->special(c.a, c.b, user1, user2); break;
        case SO_CHARATTR: r->attr(c.a, c.b, user1, user2); break;
        case SO_CHARHEIGHT: r->height(c.b, user1, user2); break;
        case SO_PARAALIGN: r->align(c.b, user1, user2); break;
        case SO_PARAINDENTS:
            r->indents(wide[0], wide[1], wide[2], user1, user2);
            /* Must match the count recorded for this id, or every later wide argument shifts. */
            wide += 3;
            break;
        case SO_TABSBEGIN: r->tabsBegin(user1, user2); break;
        case SO_TABSEND: r->tabsEnd(user1, user2); break;
        case SO_TABSTOP: {
            /* The record lives only until the routine returns. */
            const TabRecord tab = {(int16_t)wide[0], (int16_t)wide[1], 0, wide[2]};
            r->tabStop(&tab, user1, user2);
            wide += 3;
            break;
        }
        case SO_PARAMARGINS:
            r->margins(wide[0], wide[1], user1, user2);
            wide += 2;
            break;
        case SO_REGION: r->region(c.a, c.b, user1, user2); break;
        /* The result is dropped, so a nonzero answer does not stop the replay. */
        case SO_BREAK: r->brk(c.a, c.b, user1, user2); break;
        case SO_SECTION: r->section(c.b, user1, user2); break;
        default: break;
        }
    }
}
