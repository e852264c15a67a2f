/* Heap allocations made by this process, counted by an interposed malloc.
 * The counts cover every thread; the benchmark runs on one. */
#ifndef ENW_BENCH_COUNTING_MALLOC_H
#define ENW_BENCH_COUNTING_MALLOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocation calls (malloc, calloc, realloc, aligned forms) since start. */
uint64_t enw_heap_allocations(void);
/* Bytes those calls asked for. */
uint64_t enw_heap_bytes(void);

#ifdef __cplusplus
}
#endif

#endif
