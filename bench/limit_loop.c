#include "limit_loop.h"

void enw_limit_loop(const uint8_t *bytes, size_t size, SoCharRtn fn, intptr_t user1, intptr_t user2)
{
    for (size_t i = 0; i < size; ++i)
        fn(bytes[i], user1, user2);
}
