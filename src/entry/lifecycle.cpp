// Setting up and taking down one document's state, the information queries,
// the save area copies, and the entry points that do nothing.
#include <cstdlib>
#include <cstring>

#include "enwfilter.h"

extern "C" {

const VwOverlayRecord VwEnwOverlayId[1] = {
    {VW_FORMAT_ID, 120, VW_FORMAT_NAME},
};

// The memory is not cleared: VwLocalUp fills the routine slots and VwStreamOpen the reading state.
// Null when out of memory.
ProcData *VwAllocProc(void)
{
    return static_cast<ProcData *>(std::malloc(sizeof(ProcData)));
}

void VwFreeProc(ProcData *proc)
{
    std::free(proc);
}

// Must run before VwSetSoRtn, since it puts SODummy in every slot and so drops a routine installed
// earlier.
void VwLocalUp(BlockHandle *block, CharStream **streamOut, ProcData *proc)
{
    *streamOut = VwBlockToChar(block);
    for (SoRtn &slot : proc->SoRtnTable)
        slot = reinterpret_cast<SoRtn>(SODummy);
}

void VwLocalDown(CharStream *stream, BlockHandle **blockOut, ProcData *)
{
    *blockOut = VwCharToBlock(stream);
}

// Output calls load both values as they are made, so a change holds from the next call on.
void VwSetUser(intptr_t user1, intptr_t user2, ProcData *proc)
{
    proc->User1 = user1;
    proc->User2 = user2;
}

// Copied bytewise, so `buffer` needs no alignment; the value keeps the machine's byte order.
static void put_u16(void *buffer, uint16_t value)
{
    std::memcpy(buffer, &value, sizeof value);
}

// Returns 1 when `id` is answered, 0 with `buffer` untouched when it is unknown. The caller must
// give room for the answer of that id: 2 bytes for the numbers, 12 for the date, 9 for the time, 4
// for the marker.
int32_t VwGetInfo(void *buffer, uint16_t id, void *)
{
    static const char buildDate[12] = __DATE__; // "Mmm dd yyyy"
    static const char buildTime[9] = __TIME__;  // "hh:mm:ss"

    switch (id) {
    case VWINFO_SAVESIZE: put_u16(buffer, VW_SAVEDATA_SIZE); return 1;
    case VWINFO_VALUE2: put_u16(buffer, 672); return 1;
    case VWINFO_VALUE3: put_u16(buffer, 0); return 1;
    case VWINFO_VALUE4: put_u16(buffer, 400); return 1;
    case VWINFO_VALUE5: put_u16(buffer, 440); return 1;
    case VWINFO_VALUE6: put_u16(buffer, 1); return 1;
    case VWINFO_FORMATIDS: {
        auto *out = static_cast<unsigned char *>(buffer);
        for (const VwOverlayRecord &record : VwEnwOverlayId) {
            put_u16(out, record.FormatId);
            out += sizeof record.FormatId;
        }
        return 1;
    }
    case VWINFO_BUILDDATE: std::memcpy(buffer, buildDate, sizeof buildDate); return 1;
    case VWINFO_BUILDTIME: std::memcpy(buffer, buildTime, sizeof buildTime); return 1;
    case VWINFO_VALUE10: put_u16(buffer, 0); return 1;
    case VWINFO_VALUE11: put_u16(buffer, 0); return 1;
    case VWINFO_MARKER: {
        uint32_t marker = VWINFO_MARKER_VALUE;
        std::memcpy(buffer, &marker, sizeof marker);
        return 1;
    }
    default: return 0;
    }
}

// The save area is the leading VW_SAVEDATA_SIZE bytes of ProcData as they lie in memory, so moving
// a field changes what is saved.
void VwGetData(void *buffer, ProcData *proc)
{
    std::memcpy(buffer, proc, VW_SAVEDATA_SIZE);
}

// Fields past the save area keep their present values.
void VwSetData(const void *buffer, ProcData *proc)
{
    std::memcpy(proc, buffer, VW_SAVEDATA_SIZE);
}

void VwStreamClose(CharStream *, ProcData *) {}
void VwStreamReadRecord(CharStream *, intptr_t, ProcData *) {}
void VwDoSpecial(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, ProcData *) {}
void VwGetSectionData(void *, ProcData *) {}
void VwSetSectionData(void *, ProcData *) {}

// The memory comes zeroed, and size 0 still asks for one byte, so null means that the allocation
// failed.
void *SUAlloc(uint32_t size, intptr_t)
{
    return std::calloc(size != 0 ? size : 1, 1);
}

} // extern "C"
