/* What an indirect call of the SoChar type costs with the distance between
 * the calling loop and the routine it calls.  The routine (a store of its
 * character through User1) and a copy of the calling loop are placed in
 * executable memory mapped at chosen addresses; each pair is timed over the
 * same bytes, best of seven passes.  x86-64 only: the routine is written as
 * machine code.
 *
 *   call_distance            prints MB/s for each placement
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

typedef int32_t (*char_rtn)(int32_t, intptr_t, intptr_t);
typedef void (*loop_fn)(const uint8_t *, size_t, char_rtn, intptr_t, intptr_t);

static volatile int32_t kept;

static int32_t keep_char(int32_t ch, intptr_t user1, intptr_t user2)
{
    (void)user2;
    *(volatile int32_t *)user1 = ch;
    return 0;
}

__attribute__((noinline)) static void call_loop(const uint8_t *b, size_t n, char_rtn fn, intptr_t u1, intptr_t u2)
{
    for (size_t i = 0; i < n; ++i)
        fn(b[i], u1, u2);
}

/* mov [rsi], edi; xor eax, eax; ret */
static const uint8_t KEEP_CODE[] = {0x89, 0x3e, 0x31, 0xc0, 0xc3};

/* call_loop as gcc -O2 writes it: for each byte, edi = byte, rsi = user1,
 * rdx = user2, call the routine; only relative jumps, so it runs anywhere. */
static const uint8_t LOOP_CODE[] = {
    0x48, 0x85, 0xf6,             /* test rsi, rsi          */
    0x74, 0x3b,                   /* je done                */
    0x41, 0x56,                   /* push r14               */
    0x4c, 0x8d, 0x34, 0x37,       /* lea r14, [rdi + rsi]   */
    0x41, 0x55,                   /* push r13               */
    0x4d, 0x89, 0xc5,             /* mov r13, r8            */
    0x41, 0x54,                   /* push r12               */
    0x49, 0x89, 0xcc,             /* mov r12, rcx           */
    0x55,                         /* push rbp               */
    0x48, 0x89, 0xd5,             /* mov rbp, rdx           */
    0x53,                         /* push rbx               */
    0x48, 0x89, 0xfb,             /* mov rbx, rdi           */
    0x0f, 0x1f, 0x00,             /* nop                    */
    0x0f, 0xb6, 0x3b,             /* next: movzx edi, [rbx] */
    0x48, 0x83, 0xc3, 0x01,       /* add rbx, 1             */
    0x4c, 0x89, 0xea,             /* mov rdx, r13           */
    0x4c, 0x89, 0xe6,             /* mov rsi, r12           */
    0xff, 0xd5,                   /* call rbp               */
    0x4c, 0x39, 0xf3,             /* cmp rbx, r14           */
    0x75, 0xec,                   /* jne next               */
    0x5b, 0x5d,                   /* pop rbx; pop rbp       */
    0x41, 0x5c, 0x41, 0x5d,       /* pop r12; pop r13       */
    0x41, 0x5e,                   /* pop r14                */
    0xc3,                         /* ret                    */
    0x0f, 0x1f, 0x00,             /* nop                    */
    0xc3,                         /* done: ret              */
};

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void time_pair(const char *what, loop_fn loop, char_rtn fn, const uint8_t *bytes, size_t n)
{
    double best = 1e30;
    for (int pass = 0; pass < 7; ++pass) {
        double t = seconds();
        for (int k = 0; k < 20; ++k)
            loop(bytes, n, fn, (intptr_t)&kept, 0);
        t = seconds() - t;
        if (t < best)
            best = t;
    }
    printf("%-44s %6.0f MB/s\n", what, (double)n * 20 / best / 1e6);
}

/* Maps a page at `at` holding the routine at its start and the loop 1 KiB
 * into it; null when the address is taken. */
static uint8_t *place(uintptr_t at)
{
    void *p = mmap((void *)at, 8192, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED || (uintptr_t)p != at)
        return NULL;
    memcpy(p, KEEP_CODE, sizeof KEEP_CODE);
    memcpy((uint8_t *)p + 1024, LOOP_CODE, sizeof LOOP_CODE);
    __builtin___clear_cache((char *)p, (char *)p + 8192);
    return p;
}

int main(void)
{
    const size_t n = (size_t)1 << 20;
    uint8_t *bytes = malloc(n);
    if (bytes == NULL)
        return 1;
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (uint8_t)(32 + i % 90);

    time_pair("loop and routine in the executable", call_loop, keep_char, bytes, n);
    const uintptr_t base = (uintptr_t)&call_loop & ~(uintptr_t)0xfffff;
    for (int bits = 28; bits <= 44; bits += bits < 36 ? 1 : 4) {
        const uintptr_t offset = (uintptr_t)1 << bits;
        uint8_t *p = place(base + offset);
        if (p == NULL)
            continue;
        char what[80];
        snprintf(what, sizeof what, "routine 2^%d bytes beyond the loop", bits);
        time_pair(what, call_loop, (char_rtn)(void *)p, bytes, n);
        snprintf(what, sizeof what, "both 2^%d bytes beyond, side by side", bits);
        time_pair(what, (loop_fn)(void *)(p + 1024), (char_rtn)(void *)p, bytes, n);
    }
    free(bytes);
    return 0;
}
