// Installing the host's output routines.
#include "enwfilter.h"

extern "C" {

int32_t SODummy(void)
{
    return 0;
}

void VwSetSoRtn(int16_t id, SoRtn routine, ProcData *proc)
{
    if (id < 1 || id > SO_RTN_COUNT)
        return;
    proc->SoRtnTable[id - 1] = routine != nullptr ? routine : reinterpret_cast<SoRtn>(SODummy);
}

} // extern "C"
