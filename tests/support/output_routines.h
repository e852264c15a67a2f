// The typed output routines of a test host, made in one place.  The filter
// calls each slot through the exact routine type of its id; a test host
// instead handles every call in one function, given the call's id and its
// arguments.  install_output_routines<H> puts, for each id the filter
// calls, a routine of that id's type in its slot, which hands the call to H.
#ifndef ENW_TESTS_OUTPUT_ROUTINES_H
#define ENW_TESTS_OUTPUT_ROUTINES_H

#include <cstdint>

#include "enwfilter.h"

namespace enwtest {

// One output call: the routine's id and its arguments before User1 and
// User2, in order.  SoTabStop's are the record's Type, Char, Reserved and
// Position; `tab` is the record itself, valid during the call.
struct OutputCall {
    int16_t id;
    int count; // arguments in `args`
    int32_t args[4];
    const TabRecord *tab;
};

using OutputHandler = int32_t (*)(const OutputCall &call, intptr_t user1, intptr_t user2);
using SetSoRtnFn = void (*)(int16_t id, SoRtn routine, ProcData *proc);


// The routine's name, "SoChar" for SO_CHAR; "" for an id never called.
const char *routine_name(int16_t id);

namespace detail {

template <OutputHandler H>
struct TypedRoutines {
    static OutputCall call(int16_t id, int count, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0)
    {
        return OutputCall{id, count, {a, b, c, d}, nullptr};
    }
    static int32_t chr(int32_t ch, intptr_t u1, intptr_t u2) { return H(call(SO_CHAR, 1, ch), u1, u2); }
    static int32_t special(int32_t kind, int32_t code, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_SPECIALCHAR, 2, kind, code), u1, u2);
    }
    static int32_t attr(int32_t id, int32_t on, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_CHARATTR, 2, id, on), u1, u2);
    }
    static int32_t height(int32_t h, intptr_t u1, intptr_t u2) { return H(call(SO_CHARHEIGHT, 1, h), u1, u2); }
    static int32_t align(int32_t a, intptr_t u1, intptr_t u2) { return H(call(SO_PARAALIGN, 1, a), u1, u2); }
    static int32_t indents(int32_t left, int32_t right, int32_t first, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_PARAINDENTS, 3, left, right, first), u1, u2);
    }
    static int32_t tabs_begin(intptr_t u1, intptr_t u2) { return H(call(SO_TABSBEGIN, 0), u1, u2); }
    static int32_t tabs_end(intptr_t u1, intptr_t u2) { return H(call(SO_TABSEND, 0), u1, u2); }
    static int32_t tab_stop(const TabRecord *t, intptr_t u1, intptr_t u2)
    {
        OutputCall c = call(SO_TABSTOP, 4, t->Type, t->Char, t->Reserved, t->Position);
        c.tab = t;
        return H(c, u1, u2);
    }
    static int32_t margins(int32_t left, int32_t right, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_PARAMARGINS, 2, left, right), u1, u2);
    }
    static int32_t region(int32_t kind, int32_t value, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_REGION, 2, kind, value), u1, u2);
    }
    static int32_t brk(int32_t type, int32_t zero, intptr_t u1, intptr_t u2)
    {
        return H(call(SO_BREAK, 2, type, zero), u1, u2);
    }
    static int32_t section(int32_t s, intptr_t u1, intptr_t u2) { return H(call(SO_SECTION, 1, s), u1, u2); }
};

template <typename Rtn>
SoRtn as_slot(Rtn rtn)
{
    return reinterpret_cast<SoRtn>(rtn);
}

} // namespace detail

// Installs H's routines in the slots of the ids the filter calls, through
// `set` (VwSetSoRtn or the entry table's SetSoRtn).  When `others` is given,
// it goes first in every slot of ids 1 to 65, so that a call on an id the
// filter never calls reaches it.
template <OutputHandler H>
void install_output_routines(ProcData *proc, SetSoRtnFn set, SoRtn others = nullptr)
{
    using R = detail::TypedRoutines<H>;
    if (others != nullptr)
        for (int id = 1; id <= SO_RTN_COUNT; ++id)
            set(static_cast<int16_t>(id), others, proc);
    set(SO_CHAR, detail::as_slot(&R::chr), proc);
    set(SO_SPECIALCHAR, detail::as_slot(&R::special), proc);
    set(SO_CHARATTR, detail::as_slot(&R::attr), proc);
    set(SO_CHARHEIGHT, detail::as_slot(&R::height), proc);
    set(SO_PARAALIGN, detail::as_slot(&R::align), proc);
    set(SO_PARAINDENTS, detail::as_slot(&R::indents), proc);
    set(SO_TABSBEGIN, detail::as_slot(&R::tabs_begin), proc);
    set(SO_TABSEND, detail::as_slot(&R::tabs_end), proc);
    set(SO_TABSTOP, detail::as_slot(&R::tab_stop), proc);
    set(SO_PARAMARGINS, detail::as_slot(&R::margins), proc);
    set(SO_REGION, detail::as_slot(&R::region), proc);
    set(SO_BREAK, detail::as_slot(&R::brk), proc);
    set(SO_SECTION, detail::as_slot(&R::section), proc);
}

} // namespace enwtest

#endif
