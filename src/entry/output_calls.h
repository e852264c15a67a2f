// Calls on the host's output routines.  Each slot is called through the
// exact routine type of its id, with User1 and User2 last; a slot that still
// holds SODummy is not called at all (its answer would be 0).
#ifndef ENW_ENTRY_OUTPUT_CALLS_H
#define ENW_ENTRY_OUTPUT_CALLS_H

#include "enwfilter.h"

// Whether the slot of `id` holds a routine of the host's, not SODummy.  A
// slot is never null: VwLocalUp, which makes the stream that every read
// takes, fills every slot with SODummy, and VwSetSoRtn puts SODummy in
// place of a null routine, so this one test is all a call needs.
inline bool so_installed(const ProcData *proc, int id)
{
    return proc->SoRtnTable[id - 1] != reinterpret_cast<SoRtn>(SODummy);
}

// The routine in the slot of `id`, as the exact type of its id; only for a
// slot that so_installed says holds one.
template <typename Rtn>
inline Rtn so_slot(const ProcData *proc, int id)
{
    return reinterpret_cast<Rtn>(proc->SoRtnTable[id - 1]);
}

// Calls the routine of `id`, of type Rtn, with `args`, User1 and User2;
// returns its answer, or 0 when the slot holds SODummy.
template <typename Rtn, typename... Args>
inline int32_t so_call(const ProcData *p, int id, Args... args)
{
    if (!so_installed(p, id))
        return 0;
    return so_slot<Rtn>(p, id)(args..., p->User1, p->User2);
}

inline void so_char(const ProcData *p, int32_t ch) { so_call<SoCharRtn>(p, SO_CHAR, ch); }
inline void so_special_char(const ProcData *p, int32_t kind, int32_t code)
{
    so_call<SoSpecialCharRtn>(p, SO_SPECIALCHAR, kind, code);
}
inline void so_char_attr(const ProcData *p, int32_t attr, int32_t on)
{
    so_call<SoCharAttrRtn>(p, SO_CHARATTR, attr, on);
}
inline void so_char_height(const ProcData *p, int32_t height) { so_call<SoCharHeightRtn>(p, SO_CHARHEIGHT, height); }
inline void so_para_align(const ProcData *p, int32_t align) { so_call<SoParaAlignRtn>(p, SO_PARAALIGN, align); }
inline void so_para_indents(const ProcData *p, int32_t left, int32_t right, int32_t first)
{
    so_call<SoParaIndentsRtn>(p, SO_PARAINDENTS, left, right, first);
}
inline void so_tabs_begin(const ProcData *p) { so_call<SoTabsRtn>(p, SO_TABSBEGIN); }
inline void so_tabs_end(const ProcData *p) { so_call<SoTabsRtn>(p, SO_TABSEND); }
inline void so_tab_stop(const ProcData *p, const TabRecord *tab) { so_call<SoTabStopRtn>(p, SO_TABSTOP, tab); }
inline void so_para_margins(const ProcData *p, int32_t left, int32_t right)
{
    so_call<SoParaMarginsRtn>(p, SO_PARAMARGINS, left, right);
}
inline void so_region(const ProcData *p, int32_t kind, int32_t value)
{
    so_call<SoRegionRtn>(p, SO_REGION, kind, value);
}
// Returns the host's answer; 0 from an unset slot.
inline int32_t so_break(const ProcData *p, int32_t type) { return so_call<SoBreakRtn>(p, SO_BREAK, type, 0); }
inline void so_section(const ProcData *p, int32_t section) { so_call<SoSectionRtn>(p, SO_SECTION, section); }

#endif
