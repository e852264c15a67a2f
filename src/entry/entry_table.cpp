// The table through which the host reaches every entry point.
#include "enwfilter.h"

extern "C" {

// Fills the host's table slot by slot. `count` is tested only for the last slot, so every slot
// before DoSpecial is written whatever `count` says, and the table must have room for them.
void VwGetRtns(VwRtns *table, uint16_t count)
{
    table->StreamOpen = VwStreamOpen;
    table->StreamSection = VwStreamSection;
    table->StreamRead = VwStreamRead;
    table->StreamTell = VwStreamTell;
    table->StreamSeek = VwStreamSeek;
    table->GetInfo = VwGetInfo;
    table->GetData = VwGetData;
    table->SetData = VwSetData;
    table->LocalUp = VwLocalUp;
    table->LocalDown = VwLocalDown;
    table->AllocProc = VwAllocProc;
    table->FreeProc = VwFreeProc;
    table->SetUser = VwSetUser;
    table->SetSoRtn = VwSetSoRtn;
    table->StreamClose = VwStreamClose;
    table->Reserved15 = nullptr;
    table->Reserved16 = nullptr;
    table->StreamReadRecord = VwStreamReadRecord;
    // With a smaller `count` DoSpecial is left as the caller had it.
    if (count >= VW_RTNS_COUNT)
        table->DoSpecial = VwDoSpecial;
}

} // extern "C"
