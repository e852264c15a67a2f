// Calls on the host's output routines.  Each slot is called through the
// exact routine type of its id, with User1 and User2 last; a slot that still
// holds SODummy is not called at all (its answer would be 0).
#ifndef ENW_ENTRY_OUTPUT_CALLS_H
#define ENW_ENTRY_OUTPUT_CALLS_H

#include "enwfilter.h"

// The routine in the slot of `id`, or null while the slot holds SODummy.
template <typename Rtn>
inline Rtn so_routine(const ProcData *proc, int id)
{
    SoRtn r = proc->SoRtnTable[id - 1];
    if (r == reinterpret_cast<SoRtn>(SODummy))
        return nullptr;
    return reinterpret_cast<Rtn>(r);
}

inline void so_char(const ProcData *p, int32_t ch)
{
    if (auto r = so_routine<SoCharRtn>(p, SO_CHAR))
        r(ch, p->User1, p->User2);
}

inline void so_special_char(const ProcData *p, int32_t kind, int32_t code)
{
    if (auto r = so_routine<SoSpecialCharRtn>(p, SO_SPECIALCHAR))
        r(kind, code, p->User1, p->User2);
}

inline void so_char_attr(const ProcData *p, int32_t attr, int32_t on)
{
    if (auto r = so_routine<SoCharAttrRtn>(p, SO_CHARATTR))
        r(attr, on, p->User1, p->User2);
}

inline void so_char_height(const ProcData *p, int32_t height)
{
    if (auto r = so_routine<SoCharHeightRtn>(p, SO_CHARHEIGHT))
        r(height, p->User1, p->User2);
}

inline void so_para_align(const ProcData *p, int32_t align)
{
    if (auto r = so_routine<SoParaAlignRtn>(p, SO_PARAALIGN))
        r(align, p->User1, p->User2);
}

inline void so_para_indents(const ProcData *p, int32_t left, int32_t right, int32_t first)
{
    if (auto r = so_routine<SoParaIndentsRtn>(p, SO_PARAINDENTS))
        r(left, right, first, p->User1, p->User2);
}

inline void so_tabs_begin(const ProcData *p)
{
    if (auto r = so_routine<SoTabsRtn>(p, SO_TABSBEGIN))
        r(p->User1, p->User2);
}

inline void so_tabs_end(const ProcData *p)
{
    if (auto r = so_routine<SoTabsRtn>(p, SO_TABSEND))
        r(p->User1, p->User2);
}

inline void so_tab_stop(const ProcData *p, const TabRecord *tab)
{
    if (auto r = so_routine<SoTabStopRtn>(p, SO_TABSTOP))
        r(tab, p->User1, p->User2);
}

inline void so_para_margins(const ProcData *p, int32_t left, int32_t right)
{
    if (auto r = so_routine<SoParaMarginsRtn>(p, SO_PARAMARGINS))
        r(left, right, p->User1, p->User2);
}

inline void so_region(const ProcData *p, int32_t kind, int32_t value)
{
    if (auto r = so_routine<SoRegionRtn>(p, SO_REGION))
        r(kind, value, p->User1, p->User2);
}

// Returns the host's answer; 0 from an unset slot.
inline int32_t so_break(const ProcData *p, int32_t type)
{
    if (auto r = so_routine<SoBreakRtn>(p, SO_BREAK))
        return r(type, 0, p->User1, p->User2);
    return 0;
}

inline void so_section(const ProcData *p, int32_t section)
{
    if (auto r = so_routine<SoSectionRtn>(p, SO_SECTION))
        r(section, p->User1, p->User2);
}

#endif
