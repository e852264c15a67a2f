// The limit loop, built into a shared library of its own so that its calls
// reach the benchmark's SoChar the way the filter's do: from a library to
// the host's executable, which the loader places far apart.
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

#ifdef __cplusplus
}
#endif

#endif
