/* Compiled with -std=c99 -pedantic -Werror: the public header is valid C99
 * and its layout assertions hold there too. */
#include "enwfilter.h"

/* The version macros hosts compile against, from the generated header. */
#if !defined(ENWFILTER_VERSION_STRING) || ENWFILTER_VERSION_MAJOR < 1 || ENWFILTER_VERSION_MINOR < 0 || \
    ENWFILTER_VERSION_PATCH < 0
#error "enwfilter.h gives no version"
#endif

static int32_t host_char(int32_t ch, intptr_t user1, intptr_t user2)
{
    return (int32_t)(ch + user1 + user2);
}

void enw_header_c99_check(ProcData *proc);
void enw_header_c99_check(ProcData *proc)
{
    VwSetSoRtn(SO_CHAR, (SoRtn)host_char, proc);
}
