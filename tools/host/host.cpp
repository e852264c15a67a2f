#include "host.h"

namespace enwconv {

namespace {

// A sink that discards everything: the reading pass that finds where the
// paragraphs start.
class NullSink : public Sink {
public:
    void so_char(int32_t) override {}
    void so_special_char(int32_t, int32_t) override {}
    void so_break(int32_t) override {}
};

// User1 of every output call: the host's record for the document.
struct HostState {
    Sink *sink = nullptr;
    bool stopAtBreaks = false; // the answer to SoBreak(1, 0)
    long breaks = 0;           // paragraph breaks seen
    bool ended = false;        // SoBreak(2, 0) seen
    HostMark regions;          // regions open now, innermost last
};

HostState *host_of(intptr_t user1) { return reinterpret_cast<HostState *>(user1); }

// The output routines, each with the exact type of its id.

int32_t so_char(int32_t ch, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_char(ch);
    return 0;
}
int32_t so_special_char(int32_t kind, int32_t code, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_special_char(kind, code);
    return 0;
}
int32_t so_char_attr(int32_t id, int32_t on, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_char_attr(id, on);
    return 0;
}
int32_t so_char_height(int32_t height, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_char_height(height);
    return 0;
}
int32_t so_para_align(int32_t align, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_para_align(align);
    return 0;
}
int32_t so_para_indents(int32_t left, int32_t right, int32_t first, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_para_indents(left, right, first);
    return 0;
}
int32_t so_tabs_begin(intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_tabs_begin();
    return 0;
}
int32_t so_tabs_end(intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_tabs_end();
    return 0;
}
int32_t so_tab_stop(const TabRecord *tab, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_tab_stop(*tab);
    return 0;
}
int32_t so_para_margins(int32_t left, int32_t right, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_para_margins(left, right);
    return 0;
}
int32_t so_region(int32_t kind, int32_t value, intptr_t u1, intptr_t)
{
    HostState *h = host_of(u1);
    h->regions.regions.push_back(kind);
    h->sink->so_region(kind, value);
    return 0;
}
int32_t so_break(int32_t type, int32_t, intptr_t u1, intptr_t)
{
    HostState *h = host_of(u1);
    h->sink->so_break(type);
    switch (type) {
    case SO_BREAK_PARAGRAPH:
        h->breaks++;
        return h->stopAtBreaks ? 1 : 0;
    case SO_BREAK_END:
        h->ended = true;
        break;
    case SO_BREAK_REGION_END:
        if (!h->regions.regions.empty())
            h->regions.regions.pop_back();
        break;
    default:
        break;
    }
    return 0;
}
int32_t so_section(int32_t section, intptr_t u1, intptr_t)
{
    host_of(u1)->sink->so_section(section);
    return 0;
}

// A slot holds one type; each routine goes in as SoRtn and the filter calls
// it back with the type of its id.
template <typename Fn>
void install(const VwRtns &rtns, int16_t id, Fn fn, ProcData *proc)
{
    rtns.SetSoRtn(id, reinterpret_cast<SoRtn>(fn), proc);
}

// SoChar for `sink`: its own routine when it has one, else so_char.
void install_char(const VwRtns &rtns, ProcData *proc, HostState &h, Sink &sink)
{
    Sink::DirectChar direct = sink.direct_char();
    install<SoCharRtn>(rtns, SO_CHAR, direct.routine ? direct.routine : so_char, proc);
    rtns.SetUser(reinterpret_cast<intptr_t>(&h), direct.user2, proc);
}

void install_routines(const VwRtns &rtns, ProcData *proc, HostState &h)
{
    install_char(rtns, proc, h, *h.sink);
    install<SoSpecialCharRtn>(rtns, SO_SPECIALCHAR, so_special_char, proc);
    if (h.sink->wants_layout()) {
        install<SoCharAttrRtn>(rtns, SO_CHARATTR, so_char_attr, proc);
        install<SoCharHeightRtn>(rtns, SO_CHARHEIGHT, so_char_height, proc);
        install<SoParaAlignRtn>(rtns, SO_PARAALIGN, so_para_align, proc);
        install<SoParaIndentsRtn>(rtns, SO_PARAINDENTS, so_para_indents, proc);
        install<SoTabsRtn>(rtns, SO_TABSBEGIN, so_tabs_begin, proc);
        install<SoTabsRtn>(rtns, SO_TABSEND, so_tabs_end, proc);
        install<SoTabStopRtn>(rtns, SO_TABSTOP, so_tab_stop, proc);
        install<SoParaMarginsRtn>(rtns, SO_PARAMARGINS, so_para_margins, proc);
    }
    install<SoRegionRtn>(rtns, SO_REGION, so_region, proc);
    install<SoBreakRtn>(rtns, SO_BREAK, so_break, proc);
    install<SoSectionRtn>(rtns, SO_SECTION, so_section, proc);
}

// Read calls until the text ends or, with stopAtBreaks, until `breaks`
// reaches `until`.  A read call that reports neither a break nor the end
// ends the loop too, so no document can keep the host reading.
void read_on(const VwRtns &rtns, CharStream *stream, ProcData *proc, HostState &h, long until)
{
    while (!h.ended && (until == 0 || h.breaks < until)) {
        long before = h.breaks;
        rtns.StreamRead(stream, proc);
        if (h.breaks == before && !h.ended)
            break;
    }
}

// Reading one document with the paragraphs in `range` only.  A first pass
// answers 1 at every paragraph break, as a viewer paging through the
// document does, and remembers the position at the break before the first
// paragraph wanted (VwStreamTell, then VwGetData).  It reads on to the end,
// then returns there (VwSetData, then VwStreamSeek) and reads the range.
void convert_range(const VwRtns &rtns, CharStream *stream, ProcData *proc, HostState &h, Sink &sink,
                   const ParagraphRange &range)
{
    NullSink counting;
    h.sink = &counting;
    install_char(rtns, proc, h, counting);
    h.stopAtBreaks = true;
    const long before = range.first - 1; // breaks before the first paragraph wanted
    SaveData save{};
    HostMark mark;
    bool found = false;
    auto remember = [&] {
        rtns.StreamTell(stream, proc);
        rtns.GetData(save.Bytes, proc);
        mark = h.regions;
        found = true;
    };
    if (before == 0)
        remember();
    while (!h.ended) {
        long had = h.breaks;
        rtns.StreamRead(stream, proc);
        if (!found && h.breaks == before)
            remember();
        if (h.breaks == had && !h.ended)
            break;
    }
    if (!found)
        return; // the document has fewer paragraphs

    rtns.SetData(save.Bytes, proc);
    rtns.StreamSeek(stream, proc);
    h.sink = &sink;
    install_char(rtns, proc, h, sink);
    h.ended = false;
    h.breaks = before;
    h.regions = mark;
    sink.resume(mark);
    h.stopAtBreaks = range.last != 0;
    read_on(rtns, stream, proc, h, range.last);
}

} // namespace

Result convert_document(const VwRtns &rtns, FileBlock &block, Sink &sink, const ParagraphRange *range)
{
    ProcData *proc = rtns.AllocProc();
    if (!proc)
        return Result::NoMemory;
    CharStream *stream = nullptr;
    rtns.LocalUp(block.handle(), &stream, proc);
    if (!stream) {
        rtns.FreeProc(proc);
        return Result::NoMemory;
    }
    HostState h;
    h.sink = &sink;
    install_routines(rtns, proc, h);

    FileInfo info;
    Result result = Result::Ok;
    if (rtns.StreamOpen(stream, 0, 0, &info, proc) != VW_OK) {
        result = Result::Refused;
    } else {
        rtns.StreamSection(stream, proc);
        if (range)
            convert_range(rtns, stream, proc, h, sink, *range);
        else
            read_on(rtns, stream, proc, h, 0);
    }

    rtns.StreamClose(stream, proc);
    BlockHandle *back = nullptr;
    rtns.LocalDown(stream, &back, proc);
    rtns.FreeProc(proc);
    if (block.error != 0)
        return Result::ReadError;
    return result;
}

} // namespace enwconv
