#include "recording_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace enwtest {

static Recorder *recorder(intptr_t user1, intptr_t user2)
{
    auto *r = reinterpret_cast<Recorder *>(user1);
    if (user2 != Recorder::USER2)
        r->userMismatches++;
    return r;
}

static std::string numbers(const char *name, std::initializer_list<int32_t> args)
{
    std::string s = name;
    for (int32_t a : args)
        s += " " + std::to_string(a);
    return s;
}

static int32_t rec_char(int32_t ch, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoChar", {ch}));
    return 0;
}
static int32_t rec_special_char(int32_t a, int32_t b, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoSpecialChar", {a, b}));
    return 0;
}
static int32_t rec_char_attr(int32_t a, int32_t on, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoCharAttr", {a, on}));
    return 0;
}
static int32_t rec_char_height(int32_t h, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoCharHeight", {h}));
    return 0;
}
static int32_t rec_para_align(int32_t a, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoParaAlign", {a}));
    return 0;
}
static int32_t rec_para_indents(int32_t a, int32_t b, int32_t c, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoParaIndents", {a, b, c}));
    return 0;
}
static int32_t rec_tabs_begin(intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record("SoTabsBegin");
    return 0;
}
static int32_t rec_tabs_end(intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record("SoTabsEnd");
    return 0;
}
static int32_t rec_tab_stop(const TabRecord *t, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoTabStop", {t->Type, t->Char, t->Reserved, t->Position}));
    return 0;
}
static int32_t rec_para_margins(int32_t l, int32_t r, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoParaMargins", {l, r}));
    return 0;
}
static int32_t rec_region(int32_t k, int32_t v, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoRegion", {k, v}));
    return 0;
}
static int32_t rec_break(int32_t type, int32_t zero, intptr_t u1, intptr_t u2)
{
    Recorder *r = recorder(u1, u2);
    r->record(numbers("SoBreak", {type, zero}));
    if (type != SO_BREAK_PARAGRAPH)
        return 0;
    r->paragraphs++;
    if (r->onParagraphBreak)
        r->onParagraphBreak();
    return r->breakAnswer ? r->breakAnswer(r->paragraphs) : 0;
}
static int32_t rec_section(int32_t s, intptr_t u1, intptr_t u2)
{
    recorder(u1, u2)->record(numbers("SoSection", {s}));
    return 0;
}
// The ids the filter never calls.  Should one be called, with whatever
// arguments, it is counted; the type matters only to the compiler.
static int32_t rec_unexpected(intptr_t u1, intptr_t)
{
    reinterpret_cast<Recorder *>(u1)->unexpectedIds++;
    return 0;
}

template <typename Rtn>
static void set(ProcData *proc, int id, Rtn rtn)
{
    VwSetSoRtn(static_cast<int16_t>(id), reinterpret_cast<SoRtn>(rtn), proc);
}

void Recorder::install(ProcData *proc)
{
    VwSetUser(reinterpret_cast<intptr_t>(this), USER2, proc);
    for (int id = 1; id <= SO_RTN_COUNT; ++id)
        set(proc, id, rec_unexpected);
    set(proc, SO_CHAR, rec_char);
    set(proc, SO_SPECIALCHAR, rec_special_char);
    set(proc, SO_CHARATTR, rec_char_attr);
    set(proc, SO_CHARHEIGHT, rec_char_height);
    set(proc, SO_PARAALIGN, rec_para_align);
    set(proc, SO_PARAINDENTS, rec_para_indents);
    set(proc, SO_TABSBEGIN, rec_tabs_begin);
    set(proc, SO_TABSEND, rec_tabs_end);
    set(proc, SO_TABSTOP, rec_tab_stop);
    set(proc, SO_PARAMARGINS, rec_para_margins);
    set(proc, SO_REGION, rec_region);
    set(proc, SO_BREAK, rec_break);
    set(proc, SO_SECTION, rec_section);
}

Session::Session(std::vector<uint8_t> bytes, uint32_t chunk) : block(std::move(bytes), chunk)
{
    proc = VwAllocProc();
    if (proc == nullptr)
        throw std::bad_alloc();
    VwLocalUp(block.handle(), &stream, proc);
    if (stream == nullptr)
        throw std::bad_alloc();
    rec.install(proc);
}

Session::~Session()
{
    BlockHandle *back = nullptr;
    VwStreamClose(stream, proc);
    VwLocalDown(stream, &back, proc);
    VwFreeProc(proc);
}

int32_t Session::open(FileInfo *info)
{
    int32_t rc = VwStreamOpen(stream, 0, 0, info, proc);
    if (rc == 0)
        VwStreamSection(stream, proc);
    return rc;
}

Calls Session::read()
{
    size_t from = rec.calls.size();
    VwStreamRead(stream, proc);
    return Calls(rec.calls.begin() + static_cast<std::ptrdiff_t>(from), rec.calls.end());
}

Calls Session::readAll(int maxCalls)
{
    size_t from = rec.calls.size();
    for (int i = 0; i < maxCalls; ++i) {
        Calls got = read();
        if (!got.empty() && got.back() == "SoBreak 2 0")
            return Calls(rec.calls.begin() + static_cast<std::ptrdiff_t>(from), rec.calls.end());
    }
    throw std::runtime_error("the text did not end");
}

SaveData Session::tell()
{
    SaveData save;
    VwStreamTell(stream, proc);
    VwGetData(&save, proc);
    return save;
}

void Session::seek(const SaveData &save)
{
    VwSetData(&save, proc);
    VwStreamSeek(stream, proc);
}

Calls decode(const std::vector<uint8_t> &bytes, uint32_t chunk)
{
    Session s(bytes, chunk);
    if (s.open() != 0)
        return {"refused"};
    return s.readAll();
}

Calls default_restatement()
{
    return {"SoParaMargins 0 11520", "SoParaIndents 0 0 0", "SoParaAlign 1",
            "SoCharAttr 2 0",        "SoCharAttr 3 0",      "SoCharAttr 4 0",
            "SoCharAttr 11 0",       "SoCharAttr 10 0",     "SoTabsBegin",
            "SoTabsEnd",             "SoCharHeight 24"};
}

Calls after_default_restatement(const Calls &all)
{
    const Calls head = default_restatement();
    if (all.size() < head.size() || !std::equal(head.begin(), head.end(), all.begin()))
        return {"no default restatement"};
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(head.size()), all.end());
}

Calls operator+(Calls a, const Calls &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string join(const Calls &calls)
{
    std::string s;
    for (const std::string &c : calls)
        s += c + "\n";
    return s;
}

} // namespace enwtest
