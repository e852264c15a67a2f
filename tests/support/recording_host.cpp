/*
 * Turns the filter's output calls into lines of text and drives the filter through a document's
 * life. Session allocates the proc data, sets up a stream on its TestBlock and installs its
 * Recorder, whose address travels as the first user value; record_call() uses that to append to
 * `calls`. read() and read_all() return the part of `calls` added since they began. open() has to
 * succeed before reading starts.
 */
#include "recording_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "output_routines.h"

namespace enwtest {

static Recorder *recorder(intptr_t user1, intptr_t user2)
{
    auto *r = reinterpret_cast<Recorder *>(user1);
    if (user2 != Recorder::USER2)
        r->userMismatches++;
    return r;
}

// Records the call as one line, its name and arguments, and answers a
// paragraph break as the test asked.
static int32_t record_call(const OutputCall &call, intptr_t u1, intptr_t u2)
{
    Recorder *r = recorder(u1, u2);
    std::string line = routine_name(call.id);
    for (int i = 0; i < call.count; ++i)
        line += " " + std::to_string(call.args[i]);
    r->record(std::move(line));
    if (call.id != SO_BREAK || call.args[0] != SO_BREAK_PARAGRAPH)
        return 0;
    // Counted before the callbacks, so the first break passes 1 to `breakAnswer`; the line is
    // already recorded when `onParagraphBreak` runs.
    r->paragraphs++;
    if (r->onParagraphBreak)
        r->onParagraphBreak();
    return r->breakAnswer ? r->breakAnswer(r->paragraphs) : 0;
}

// The ids the filter never calls.  Should one be called, with whatever
// arguments, it is counted; the type matters only to the compiler.
static int32_t rec_unexpected(intptr_t u1, intptr_t)
{
    reinterpret_cast<Recorder *>(u1)->unexpectedIds++;
    return 0;
}

void Recorder::install(ProcData *proc)
{
    VwSetUser(reinterpret_cast<intptr_t>(this), USER2, proc);
    install_output_routines<record_call>(proc, VwSetSoRtn, reinterpret_cast<SoRtn>(rec_unexpected));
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
    // The proc data is passed to both calls, so it is freed last.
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
    // An index, not an iterator: the read appends to `calls`, which may move its storage.
    size_t from = rec.calls.size();
    VwStreamRead(stream, proc);
    return Calls(rec.calls.begin() + static_cast<std::ptrdiff_t>(from), rec.calls.end());
}

Calls Session::read_all(int maxCalls)
{
    size_t from = rec.calls.size();
    for (int i = 0; i < maxCalls; ++i) {
        Calls got = read();
        if (!got.empty() && got.back() == "SoBreak 2 0")
            return Calls(rec.calls.begin() + static_cast<std::ptrdiff_t>(from), rec.calls.end());
    }
    // Reached after `maxCalls` reads without a closing "SoBreak 2 0", so a text that does not end
    // fails the test instead of looping.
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
    // read_all() starts at the current end of the record, so lines recorded during open() are not
    // in the result.
    return s.read_all();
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
    // The size test comes first, as std::equal would otherwise read past the end of a shorter
    // `all`.
    if (all.size() < head.size() || !std::equal(head.begin(), head.end(), all.begin()))
        return {"no default restatement"};
    return Calls(all.begin() + static_cast<std::ptrdiff_t>(head.size()), all.end());
}

// Calls is an alias of a standard vector, so argument-dependent lookup does not find this
// operator; a caller needs enwtest in scope.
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
