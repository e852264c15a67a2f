/* Interposes the C allocator for the whole process, the shared library
 * included: the executable's malloc comes first in symbol lookup, so the
 * library's calls land here and go on to the C library's own allocator. */
#include "counting_malloc.h"

#include <errno.h>
#include <stddef.h>

void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

static uint64_t g_allocations;
static uint64_t g_bytes;

static void count(size_t n)
{
    __atomic_add_fetch(&g_allocations, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&g_bytes, n, __ATOMIC_RELAXED);
}

uint64_t enw_heap_allocations(void) { return __atomic_load_n(&g_allocations, __ATOMIC_RELAXED); }
uint64_t enw_heap_bytes(void) { return __atomic_load_n(&g_bytes, __ATOMIC_RELAXED); }

void *malloc(size_t n)
{
    count(n);
    return __libc_malloc(n);
}

void *calloc(size_t n, size_t size)
{
    count(n * size);
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t n)
{
    count(n);
    return __libc_realloc(p, n);
}

void free(void *p)
{
    __libc_free(p);
}

void *memalign(size_t align, size_t n)
{
    count(n);
    return __libc_memalign(align, n);
}

void *aligned_alloc(size_t align, size_t n)
{
    count(n);
    return __libc_memalign(align, n);
}

int posix_memalign(void **out, size_t align, size_t n)
{
    void *p;
    count(n);
    p = __libc_memalign(align, n);
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}
