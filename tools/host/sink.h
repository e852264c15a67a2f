// What an output format does with the filter's output calls.  The host's
// output routines (host.cpp) hand each call to the document's Sink.
#ifndef ENWCONV_SINK_H
#define ENWCONV_SINK_H

#include <cstdint>
#include <string>
#include <vector>

#include "enwfilter.h"

namespace enwconv {

// What the host itself knows at a paragraph break and must have again when
// it returns to that break: the regions open there, innermost last, each as
// the kind SoRegion gave it.  Everything else reaches the host again with
// the layout that opens every read call.
struct HostMark {
    std::vector<int32_t> regions;
};

class Sink {
public:
    virtual ~Sink() = default;

    // Around the documents of one run, and around each document.
    virtual void begin_output() {}
    virtual void end_output() {}
    virtual void begin_document(const std::string & /*name*/) {}
    virtual void end_document() {}

    // One per output routine; see enwfilter.h for the arguments.
    virtual void so_char(int32_t ch) = 0;
    virtual void so_special_char(int32_t kind, int32_t code) = 0;
    virtual void so_char_attr(int32_t id, int32_t on) { (void)id, (void)on; }
    virtual void so_char_height(int32_t height) { (void)height; }
    virtual void so_para_align(int32_t align) { (void)align; }
    virtual void so_para_indents(int32_t left, int32_t right, int32_t first) { (void)left, (void)right, (void)first; }
    virtual void so_tabs_begin() {}
    virtual void so_tab_stop(const TabRecord &tab) { (void)tab; }
    virtual void so_tabs_end() {}
    virtual void so_para_margins(int32_t left, int32_t right) { (void)left, (void)right; }
    virtual void so_region(int32_t kind, int32_t value) { (void)kind, (void)value; }
    virtual void so_break(int32_t type) = 0;
    virtual void so_section(int32_t section) { (void)section; }

    // Whether the sink uses the attribute and layout calls (character
    // attributes and height, alignment, indents, tab stops, margins).  A
    // sink that does not leaves those routines uninstalled, and the filter
    // then makes no call for them at all.
    virtual bool wants_layout() const { return true; }

    // A character routine of the sink's own, installed in place of the one
    // that calls so_char through the host record: User2 of every call is
    // `user2`.  Null routine: the sink has none.
    struct DirectChar {
        SoCharRtn routine = nullptr;
        intptr_t user2 = 0;
    };
    virtual DirectChar direct_char() { return {}; }

    // The host's own state at a paragraph break, and its return there.
    virtual HostMark mark() const { return {}; }
    virtual void resume(const HostMark &m) { (void)m; }
};

} // namespace enwconv

#endif
