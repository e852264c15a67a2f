// The limit loop and the call replay, built into a shared library of their
// own so that their calls reach the benchmark's routines the way the
// filter's do: from a library to the host's executable, which the loader
// places far apart.
#ifndef ENW_BENCH_LIMIT_LOOP_H
#define ENW_BENCH_LIMIT_LOOP_H

#include <stddef.h>
#include <stdint.h>

#include "enwfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

// One call of `fn` per byte of `bytes`, with `user1` and `user2`.
void enw_limit_loop(const uint8_t *bytes, size_t size, SoCharRtn fn, intptr_t user1, intptr_t user2);

// One recorded output call, or a run of SoChar calls: the routine id and its
// small arguments.  A run of SoChar has its length in `b` and its
// characters, in order, in a separate byte array; the wider arguments of
// SoParaIndents (three), SoParaMargins (two) and SoTabStop (Type, Char,
// Position) stand in order in an array of their own.
typedef struct EnwCall {
    uint8_t id; // SO_CHAR, SO_SPECIALCHAR, ...
    uint8_t a;  // the first argument, where it has one that is not wide
    int16_t b;  // the second, or the length of a run of SoChar
} EnwCall;

// The routines a replay calls, one for each id a document uses.
typedef struct EnwReplayRoutines {
    SoCharRtn ch;
    SoSpecialCharRtn special;
    SoCharAttrRtn attr;
    SoCharHeightRtn height;
    SoParaAlignRtn align;
    SoParaIndentsRtn indents;
    SoTabsRtn tabsBegin;
    SoTabsRtn tabsEnd;
    SoTabStopRtn tabStop;
    SoParaMarginsRtn margins;
    SoRegionRtn region;
    SoBreakRtn brk;
    SoSectionRtn section;
} EnwReplayRoutines;

// Makes the `n` recorded calls and runs again, in order, with `user1` and
// `user2`: the document's own calls with no decoding around them, each run
// of characters from a loop as tight as the limit's.
void enw_replay_calls(const EnwCall *calls, size_t n, const uint8_t *text, const int32_t *wide,
                      const EnwReplayRoutines *r, intptr_t user1, intptr_t user2);

#ifdef __cplusplus
}
#endif

#endif
