// Decoding throughput against the cost of the host calls themselves.
//
// Each document is read whole, from VwAllocProc to VwFreeProc, through an
// in-memory BlockHandle by a host whose output routines do nothing but keep
// their arguments.  Beside each such decode, in the same iteration, three
// other passes make calls to the same routines: "limit" sends the same
// bytes through one indirect SoChar call per byte, User1 and User2
// included, from a plain loop over the bytes, which is the cost of the calls
// alone; "limit_lib" is the same loop built into a shared library, so that
// its calls go from a library to the executable as the filter's do; and
// "replay" makes the document's own output calls, recorded in one decode,
// from a loop in that library.  Each decode reports its throughput as a
// ratio to each of them (x_limit, x_limit_lib, x_replay).
//
//   enw_bench                          every document, 1 MiB and 64 MiB
//   enw_bench --write-docs DIR         writes the documents as DIR/<name>.enw
//   enw_bench --decode NAME MIB TIMES     reads one document (plain, attr,
//   enw_bench --limit NAME MIB TIMES      ruler, short or steady) of MIB MiB TIMES
//   enw_bench --limit_lib NAME MIB TIMES  times, or runs a limit loop over
//   enw_bench --replay NAME MIB TIMES     it, or replays its calls, and
//                                         prints the best pass: for perf
//                                         and callgrind
//   enw_bench --ab LIB_A LIB_B [PAIRS [KIB]]  two builds of the filter,
//                                         loaded side by side, read plain,
//                                         attr and ruler in turns: B's time
//                                         over A's, medians of PAIRS (401)
//                                         pairs over KIB (1024) KiB
//   enw_bench --bare NAME MIB TIMES       reads it with only the break
//                                         routine installed: the decoding
//                                         without the calls
//   enw_bench --ratio [PAIRS [KIB]]       the decode against the replay
//                                         for plain, attr, ruler and
//                                         steady (attr's codes in a fixed
//                                         cycle): medians of PAIRS (4001)
//                                         pairs over KIB (256) KiB documents
//
// Google Benchmark's own flags (--benchmark_filter, --benchmark_repetitions,
// --benchmark_out=FILE.json, ...) work as usual; the console output is
// always tabular, in colour only on a terminal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "counting_malloc.h"
#include "doc_builder.h"
#include "enwfilter.h"
#include "limit_loop.h"
#include "output_routines.h"
#include "test_block.h"

using namespace enwtest;
using enwtest::TestBlock;

namespace {

constexpr intptr_t USER2 = 0x5eed1234;
constexpr size_t MiB = 1u << 20;

// ---------------------------------------------------------------------------
// Documents

// A fixed sequence of words, so every run reads the same documents.
class Words {
public:
    std::string next()
    {
        static const char *const list[] = {
            "the", "filter", "reads", "each", "line", "record", "of", "a", "document", "and",
            "sends", "characters", "to", "host", "one", "call", "at", "time", "while", "paragraph",
            "margins", "ruler", "columns", "tab", "stops", "region", "break", "text", "ends", "here"};
        state_ = state_ * 1103515245u + 12345u;
        return list[(state_ >> 16) % (sizeof list / sizeof list[0])];
    }
    unsigned pick(unsigned n)
    {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % n;
    }

private:
    uint32_t state_ = 1;
};

// A line of plain words, about `width` characters.
Bytes plain_line(Words &w, size_t width)
{
    std::string s;
    while (s.size() < width) {
        s += w.next();
        s += ' ';
    }
    return text(s);
}

// Paragraphs of `linesEach` lines of about 76 bytes made by `line`, up to
// `target` bytes, then the end of the text.
Bytes paragraphs_doc(size_t target, int linesEach, Bytes (*line)(Words &, size_t))
{
    DocBuilder d;
    Words w;
    while (d.size() < target) {
        std::vector<Bytes> lines;
        for (int i = 0; i < linesEach; ++i)
            lines.push_back(line(w, 76));
        d.paragraph(lines);
    }
    d.end_of_text();
    return d.bytes();
}

// Long paragraphs of plain text: 24 lines of about 76 characters each.
Bytes plain_doc(size_t target)
{
    return paragraphs_doc(target, 24, plain_line);
}

// One word of text dense with codes, of one of eight kinds: most carry an
// attribute switch on and off, others a run of a repeated character, a tab
// or an escape with operands.
Bytes attr_word(unsigned kind, const Bytes &word)
{
    switch (kind) {
    case 0: return attr(ATTR_ID2) + word + attr(ATTR_OFF);
    case 1: return attr(ATTR_ID10) + word + attr(ATTR_ID10);
    case 2: return attr(ATTR_ID3 | ATTR_ID4) + word + attr(ATTR_OFF);
    case 3: return word + repeat(6, '.');
    case 4: return word + Bytes{9};
    case 5: return escape4(241, 1, 2) + word;
    case 6: return attr(ATTR_ID11) + word + attr(ATTR_OFF);
    default: return word;
    }
}
constexpr unsigned ATTR_WORD_KINDS = 8;

// Text dense with codes: the word kinds in random order.
Bytes attr_line(Words &w, size_t width)
{
    Bytes b;
    while (b.size() < width) {
        const Bytes word = text(w.next());
        b = b + attr_word(w.pick(ATTR_WORD_KINDS), word) + text(" ");
    }
    return b;
}

Bytes attr_doc(size_t target)
{
    return paragraphs_doc(target, 12, attr_line);
}

// The same codes with none of the chance: one word, the kinds in turn.
// Every branch on the codes and on the runs between them then goes the way
// a processor predicts, so that the filter's ratio to the replay here is
// what decoding the codes costs by itself, mispredicted branches aside.
Bytes steady_line(Words &, size_t width)
{
    Bytes b;
    for (unsigned kind = 0; b.size() < width; kind = (kind + 1) % ATTR_WORD_KINDS)
        b = b + attr_word(kind, text("words")) + text(" ");
    return b;
}

Bytes steady_doc(size_t target)
{
    return paragraphs_doc(target, 12, steady_line);
}

// A ruler every four lines, two rulers taking turns, with region markers
// and special-character markers between the paragraphs.
Bytes ruler_doc(size_t target)
{
    DocBuilder d;
    Words w;
    const Bytes rulerA = ruler_text(5, 70, {10, 20, 30, 40, 50, 60});
    const Bytes rulerB = ruler_text(10, 65, {15, 25, 35, 45}, true);
    bool a = true;
    while (d.size() < target) {
        d.ruler(a ? rulerA : rulerB);
        a = !a;
        d.paragraph({plain_line(w, 60), plain_line(w, 60)});
        d.marker(1);
        d.paragraph({plain_line(w, 60)});
        d.marker(1);
        d.ruler(a ? rulerA : rulerB);
        a = !a;
        d.paragraph({plain_line(w, 60), plain_line(w, 60)});
        d.marker(10);
        d.paragraph({plain_line(w, 60)});
    }
    d.end_of_text();
    return d.bytes();
}

// Many paragraphs of one short line each; the host stops at every break.
Bytes short_doc(size_t target)
{
    DocBuilder d;
    Words w;
    while (d.size() < target)
        d.line(FLAGS_PARA_END, plain_line(w, 20 + w.pick(30)));
    d.end_of_text();
    return d.bytes();
}

struct DocKind {
    const char *name;
    Bytes (*make)(size_t);
    bool stopAtEveryBreak;
};

const DocKind KINDS[] = {
    {"plain", plain_doc, false},
    {"attr", attr_doc, false},
    {"ruler", ruler_doc, false},
    {"short", short_doc, true},
};

// Read by --ratio and by name only: neither benchmarked nor written out.
const DocKind STEADY = {"steady", steady_doc, false};

// The document kind of that name, or null.
const DocKind *kind_named(const char *name)
{
    for (const DocKind &k : KINDS)
        if (std::strcmp(k.name, name) == 0)
            return &k;
    return std::strcmp(STEADY.name, name) == 0 ? &STEADY : nullptr;
}

// Built on first use and kept for the run: building 64 MiB takes a while.
struct Doc {
    const DocKind *kind;
    size_t target;
    std::unique_ptr<TestBlock> block;
};

TestBlock &doc_block(Doc &doc)
{
    if (!doc.block)
        doc.block = std::make_unique<TestBlock>(doc.kind->make(doc.target));
    return *doc.block;
}

// ---------------------------------------------------------------------------
// The host

struct Host {
    int32_t stopAtBreak = 0; // answer to SoBreak(1, 0)
    int ended = 0;           // SoBreak(2, 0) seen
    volatile int32_t keep = 0; // where SoChar keeps its character
};

// Where the routines keep their arguments: a store each the compiler must
// make, so every call does its one piece of work.  SoChar, the routine of
// the limit, stores into the host's record through User1, as a real host
// would; a store to one fixed global costs more per call on this machine.
volatile int32_t g_keep;
const TabRecord *volatile g_keepTab;
uint64_t g_calls; // only the counting routines touch it

Host *host_of(intptr_t user1) { return reinterpret_cast<Host *>(user1); }

int32_t keep_char(int32_t ch, intptr_t user1, intptr_t) { host_of(user1)->keep = ch; return 0; }
int32_t keep_special(int32_t kind, int32_t code, intptr_t, intptr_t) { g_keep = kind; g_keep = code; return 0; }
int32_t keep_attr(int32_t attr, int32_t on, intptr_t, intptr_t) { g_keep = attr; g_keep = on; return 0; }
int32_t keep_one(int32_t v, intptr_t, intptr_t) { g_keep = v; return 0; }
int32_t keep_indents(int32_t l, int32_t r, int32_t f, intptr_t, intptr_t) { g_keep = l; g_keep = r; g_keep = f; return 0; }
int32_t keep_tabs(intptr_t, intptr_t) { g_keep = 0; return 0; }
int32_t keep_tabstop(const TabRecord *t, intptr_t, intptr_t) { g_keepTab = t; return 0; }
int32_t keep_two(int32_t a, int32_t b, intptr_t, intptr_t) { g_keep = a; g_keep = b; return 0; }
int32_t keep_break(int32_t type, int32_t zero, intptr_t user1, intptr_t)
{
    g_keep = type;
    g_keep = zero;
    Host *h = host_of(user1);
    if (type == SO_BREAK_END)
        h->ended = 1;
    return type == SO_BREAK_PARAGRAPH ? h->stopAtBreak : 0;
}

// The same routines, each also counting its call: used for one untimed
// pass per document to give the output calls per byte.
template <auto F, typename... A>
int32_t counted(A... a)
{
    ++g_calls;
    return F(a...);
}

// The same routines again, each also recording its call for a replay: used
// for one untimed pass per document.
struct Recording {
    std::vector<EnwCall> calls;
    std::vector<uint8_t> text; // the characters of the runs of SoChar
    std::vector<int32_t> wide; // see EnwCall
    bool fits = true;          // every small argument fitted its field
};
Recording *g_recording; // only the recording routines touch it

void record(int id, int32_t a, int32_t b)
{
    if (a < 0 || a > UINT8_MAX || b < INT16_MIN || b > INT16_MAX)
        g_recording->fits = false;
    g_recording->calls.push_back({static_cast<uint8_t>(id), static_cast<uint8_t>(a), static_cast<int16_t>(b)});
}

void record_wide(int id, std::initializer_list<int32_t> args)
{
    record(id, 0, 0);
    g_recording->wide.insert(g_recording->wide.end(), args);
}

// Records one call and answers it as the keeping routines do, so that the
// session goes as a decode run's does.  Runs of SoChar become
// one call with the run's length; the arguments of margins, indents and
// tab stops, too wide for the call's fields, go into `wide`.
int32_t record_call(const enwtest::OutputCall &call, intptr_t u1, intptr_t u2)
{
    const int32_t *a = call.args;
    switch (call.id) {
    case SO_CHAR: {
        Recording &r = *g_recording;
        if (a[0] < 0 || a[0] > UINT8_MAX)
            r.fits = false;
        if (r.calls.empty() || r.calls.back().id != SO_CHAR || r.calls.back().b == INT16_MAX)
            r.calls.push_back({SO_CHAR, 0, 0});
        ++r.calls.back().b;
        r.text.push_back(static_cast<uint8_t>(a[0]));
        return keep_char(a[0], u1, u2);
    }
    case SO_PARAMARGINS: record_wide(call.id, {a[0], a[1]}); return keep_two(a[0], a[1], u1, u2);
    case SO_PARAINDENTS: record_wide(call.id, {a[0], a[1], a[2]}); return keep_indents(a[0], a[1], a[2], u1, u2);
    case SO_TABSTOP: record_wide(call.id, {a[0], a[1], a[3]}); return keep_tabstop(call.tab, u1, u2);
    case SO_TABSBEGIN:
    case SO_TABSEND: record(call.id, 0, 0); return keep_tabs(u1, u2);
    case SO_BREAK: record(call.id, a[0], a[1]); return keep_break(a[0], a[1], u1, u2);
    default:
        if (call.count == 1)
            record(call.id, 0, a[0]);
        else
            record(call.id, a[0], a[1]);
        return 0;
    }
}

struct Routine {
    int16_t id;
    SoRtn keep;
    SoRtn count;
};

template <auto F, typename... A>
Routine routine(int16_t id, int32_t (*)(A...))
{
    return {id, reinterpret_cast<SoRtn>(F), reinterpret_cast<SoRtn>(&counted<F, A...>)};
}

// The keeping and counting routines; the recording ones are installed by
// install_output_routines.
const std::vector<Routine> &routines()
{
    static const std::vector<Routine> r = {
        routine<keep_char>(SO_CHAR, keep_char),
        routine<keep_special>(SO_SPECIALCHAR, keep_special),
        routine<keep_attr>(SO_CHARATTR, keep_attr),
        routine<keep_one>(SO_CHARHEIGHT, keep_one),
        routine<keep_one>(SO_PARAALIGN, keep_one),
        routine<keep_indents>(SO_PARAINDENTS, keep_indents),
        routine<keep_tabs>(SO_TABSBEGIN, keep_tabs),
        routine<keep_tabs>(SO_TABSEND, keep_tabs),
        routine<keep_tabstop>(SO_TABSTOP, keep_tabstop),
        routine<keep_two>(SO_PARAMARGINS, keep_two),
        routine<keep_two>(SO_REGION, keep_two),
        routine<keep_break>(SO_BREAK, keep_break),
        routine<keep_one>(SO_SECTION, keep_one),
    };
    return r;
}

// The routines a replay calls: the same that a decode run installs.
const EnwReplayRoutines REPLAY_ROUTINES = {
    keep_char, keep_special, keep_attr, keep_one, keep_one, keep_indents, keep_tabs,
    keep_tabs, keep_tabstop, keep_two, keep_two, keep_break, keep_one,
};

const VwRtns &entry_table()
{
    static VwRtns t = [] {
        VwRtns table{};
        VwGetRtns(&table, VW_RTNS_COUNT);
        return table;
    }();
    return t;
}

struct SessionStats {
    uint64_t readCalls = 0;      // VwStreamRead calls
    uint64_t allocsInRead = 0;   // heap allocations made inside them
    uint64_t sessionAllocs = 0;  // heap allocations of the whole session
    uint64_t sessionBytes = 0;   // bytes those asked for
};

// KEEP installs the keeping routines, COUNT the counting ones, RECORD the
// recording ones; BREAK_ONLY installs only the break routine, so that the
// reading makes no other call: the decoding's own cost.
enum class Routines { KEEP, COUNT, RECORD, BREAK_ONLY };

// One document, start to end, as a host reads it, through the entry table t.
bool read_document_with(const VwRtns &t, TestBlock &mb, bool stopAtEveryBreak, Routines which, SessionStats &st)
{
    Host host;
    host.stopAtBreak = stopAtEveryBreak ? 1 : 0;
    mb.pos = 0; // a freshly opened file

    const uint64_t allocs0 = enw_heap_allocations(), bytes0 = enw_heap_bytes();
    ProcData *proc = t.AllocProc();
    CharStream *stream = nullptr;
    t.LocalUp(mb.handle(), &stream, proc);
    t.SetUser(reinterpret_cast<intptr_t>(&host), USER2, proc);
    if (which == Routines::RECORD)
        enwtest::install_output_routines<record_call>(proc, t.SetSoRtn);
    else
        for (const Routine &r : routines())
            if (which != Routines::BREAK_ONLY || r.id == SO_BREAK)
                t.SetSoRtn(r.id, which == Routines::COUNT ? r.count : r.keep, proc);

    bool ok = t.StreamOpen(stream, 0, 0, nullptr, proc) == VW_OK;
    if (ok) {
        t.StreamSection(stream, proc);
        const uint64_t before = enw_heap_allocations();
        while (!host.ended) {
            t.StreamRead(stream, proc);
            ++st.readCalls;
        }
        st.allocsInRead += enw_heap_allocations() - before;
    }
    t.StreamClose(stream, proc);
    BlockHandle *back = nullptr;
    t.LocalDown(stream, &back, proc);
    t.FreeProc(proc);
    st.sessionAllocs += enw_heap_allocations() - allocs0;
    st.sessionBytes += enw_heap_bytes() - bytes0;
    return ok && back == mb.handle();
}

// The same through this build's entry table.
bool read_document(TestBlock &mb, bool stopAtEveryBreak, Routines which, SessionStats &st)
{
    return read_document_with(entry_table(), mb, stopAtEveryBreak, which, st);
}

// ---------------------------------------------------------------------------
// The passes: each makes the calls of one whole document once.

int32_t (*volatile g_limitRoutine)(int32_t, intptr_t, intptr_t) = keep_char;

// The limit: one indirect SoChar call per byte, nothing else.
void limit_pass(const TestBlock &mb, Host &host)
{
    const SoCharRtn fn = g_limitRoutine; // read through a volatile: stays an indirect call
    const intptr_t user1 = reinterpret_cast<intptr_t>(&host);
    for (uint8_t b : mb.data)
        fn(b, user1, USER2);
}

// The same, from the loop in the limit library.
void limit_lib_pass(const TestBlock &mb, Host &host)
{
    enw_limit_loop(mb.data.data(), mb.data.size(), g_limitRoutine, reinterpret_cast<intptr_t>(&host), USER2);
}

// The document's own output calls, recorded by record_document, made again
// from the limit library with nothing around them but a branch on each
// call's id: what no decoder of the document can beat.
void replay_pass(const Recording &rec, Host &host)
{
    enw_replay_calls(rec.calls.data(), rec.calls.size(), rec.text.data(), rec.wide.data(), &REPLAY_ROUTINES,
                     reinterpret_cast<intptr_t>(&host), USER2);
}

bool record_document(TestBlock &mb, const DocKind &kind, Recording &rec)
{
    SessionStats st{};
    g_recording = &rec;
    const bool ok = read_document(mb, kind.stopAtEveryBreak, Routines::RECORD, st);
    g_recording = nullptr;
    return ok && rec.fits;
}

template <typename Pass>
double seconds(Pass &&pass)
{
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---------------------------------------------------------------------------
// The benchmark

// One document.  Each iteration makes one pass of the limit, of the limit
// library's loop and of the replay, with the benchmark's clock stopped, and
// then the timed decode; every ratio compares the passes of the same
// iterations.  Each ratio thus compares passes over the same bytes made
// within milliseconds of each other, and a machine whose speed drifts, as a
// shared virtual machine's does, moves both sides of it alike.
void BM_decode(benchmark::State &state, Doc *doc)
{
    TestBlock &mb = doc_block(*doc);
    const double size = static_cast<double>(mb.data.size());

    // Untimed: the output calls the document makes, and their recording.
    SessionStats counted{};
    g_calls = 0;
    Recording rec;
    if (!read_document(mb, doc->kind->stopAtEveryBreak, Routines::COUNT, counted) ||
        !record_document(mb, *doc->kind, rec)) {
        state.SkipWithError("the document was refused, or did not fit the recording");
        return;
    }
    const uint64_t calls = g_calls;
    uint64_t recorded = 0;
    for (const EnwCall &c : rec.calls)
        recorded += c.id == SO_CHAR ? static_cast<uint64_t>(c.b) : 1;
    if (recorded != calls) {
        state.SkipWithError("the recording does not hold every call");
        return;
    }

    Host host;
    double limit = 0, limitLib = 0, replay = 0, decode = 0;
    mb.reads = mb.tells = mb.seeks = 0;
    SessionStats st{};
    for (auto _ : state) {
        state.PauseTiming();
        limit += seconds([&] { limit_pass(mb, host); });
        limitLib += seconds([&] { limit_lib_pass(mb, host); });
        replay += seconds([&] { replay_pass(rec, host); });
        state.ResumeTiming();
        decode += seconds([&] { read_document(mb, doc->kind->stopAtEveryBreak, Routines::KEEP, st); });
    }

    const double n = static_cast<double>(state.iterations());
    const double mibs = size / MiB * n;
    state.SetBytesProcessed(static_cast<int64_t>(mb.data.size()) * state.iterations());
    state.counters["doc_MiB"] = size / MiB;
    state.counters["limit_MiB/s"] = mibs / limit;
    state.counters["limit_lib_MiB/s"] = mibs / limitLib;
    state.counters["replay_MiB/s"] = mibs / replay;
    state.counters["x_limit"] = limit / decode;
    state.counters["x_limit_lib"] = limitLib / decode;
    state.counters["x_replay"] = replay / decode;
    state.counters["replay_x_limit_lib"] = limitLib / replay;
    state.counters["reads/MiB"] = mb.reads / mibs;
    state.counters["tells/MiB"] = mb.tells / mibs;
    state.counters["seeks/MiB"] = mb.seeks / mibs;
    state.counters["calls/B"] = static_cast<double>(calls) / size;
    state.counters["reads/doc"] = st.readCalls / n;
    state.counters["allocs_in_read"] = st.allocsInRead / n;
    state.counters["heap_B/doc"] = st.sessionBytes / n;
}

std::vector<std::unique_ptr<Doc>> g_docs;

void register_benchmarks()
{
    for (size_t target : {1 * MiB, 64 * MiB}) {
        for (const DocKind &k : KINDS) {
            g_docs.push_back(std::make_unique<Doc>(Doc{&k, target, nullptr}));
            const std::string name = std::string("decode/") + k.name + "/" + std::to_string(target / MiB) + "MiB";
            benchmark::RegisterBenchmark(name.c_str(), BM_decode, g_docs.back().get())
                ->Unit(benchmark::kMillisecond);
        }
    }
}

int write_docs(const char *dir)
{
    for (size_t target : {1 * MiB, 64 * MiB}) {
        for (const DocKind &k : KINDS) {
            const std::string path = std::string(dir) + "/" + k.name + "-" + std::to_string(target / MiB) + "MiB.enw";
            const Bytes b = k.make(target);
            FILE *f = std::fopen(path.c_str(), "wb");
            if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
                std::fprintf(stderr, "enw_bench: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s %zu bytes\n", path.c_str(), b.size());
        }
    }
    return 0;
}

// For perf and callgrind: reads one document `times` times, or makes one of
// the other passes over it as often, and nothing else.
int profile(const char *what, const char *name, const char *mib, const char *times)
{
    const DocKind *kind = kind_named(name);
    const long n = std::atol(times), size = std::atol(mib);
    if (kind == nullptr || n <= 0 || size <= 0) {
        std::fprintf(stderr, "enw_bench: --%s plain|attr|ruler|short|steady MIB TIMES\n", what);
        return 1;
    }
    TestBlock mb(kind->make(static_cast<size_t>(size) * MiB));
    SessionStats st{};
    Host host;
    Recording rec;
    if (std::strcmp(what, "replay") == 0 && !record_document(mb, *kind, rec))
        return 1;
    double best = 0;
    for (long i = 0; i < n; ++i) {
        bool ok = true;
        const double t = seconds([&] {
            if (std::strcmp(what, "limit") == 0)
                limit_pass(mb, host);
            else if (std::strcmp(what, "limit_lib") == 0)
                limit_lib_pass(mb, host);
            else if (std::strcmp(what, "replay") == 0)
                replay_pass(rec, host);
            else
                ok = read_document(mb, kind->stopAtEveryBreak,
                                   std::strcmp(what, "bare") == 0 ? Routines::BREAK_ONLY : Routines::KEEP, st);
        });
        if (!ok)
            return 1;
        if (i == 0 || t < best)
            best = t;
    }
    std::printf("%s %s: %zu bytes, %ld times, best %.2f ms, %.1f MB/s\n", what, name, mb.data.size(), n,
                best * 1e3, static_cast<double>(mb.data.size()) / best / 1e6);
    return 0;
}

// The filter against the replay of its own calls, for the plain, attr,
// ruler and steady documents: `pairs` pairs of one replay pass and one decode of the
// whole document, the two back to back so that both see the machine alike.
// A pair's ratio is its replay time over its decode time; the figure is the
// median of the pairs, with the quartiles as its spread; "best" is the
// fastest replay over the fastest decode.  The documents are small (256 KiB
// by default, a pass well under a millisecond), so that on a shared machine
// few pairs are cut by the scheduler and the median stands for those that
// were not.
int replay_ratios(long pairs, long kib)
{
    if (pairs <= 0 || kib <= 0) {
        std::fprintf(stderr, "enw_bench: --ratio PAIRS KIB: both above 0\n");
        return 1;
    }
    std::printf("%-6s %8s %8s %8s %8s %12s %12s   (%ld pairs, %ld KiB)\n", "doc", "median", "q1", "q3", "best",
                "decode MiB/s", "replay MiB/s", pairs, kib);
    for (const char *name : {"plain", "attr", "ruler", "steady"}) {
        const DocKind *kind = kind_named(name);
        TestBlock mb(kind->make(static_cast<size_t>(kib) * 1024));
        Recording rec;
        if (!record_document(mb, *kind, rec)) {
            std::fprintf(stderr, "enw_bench: %s: the document was refused, or did not fit the recording\n", name);
            return 1;
        }
        Host host;
        SessionStats st{};
        std::vector<double> ratios, decodeRates, replayRates;
        double bestReplay = 0, bestDecode = 0;
        const double mibs = static_cast<double>(mb.data.size()) / MiB;
        for (long i = 0; i < pairs; ++i) {
            const double replay = seconds([&] { replay_pass(rec, host); });
            const double decode = seconds([&] { read_document(mb, kind->stopAtEveryBreak, Routines::KEEP, st); });
            ratios.push_back(replay / decode);
            bestReplay = i == 0 || replay < bestReplay ? replay : bestReplay;
            bestDecode = i == 0 || decode < bestDecode ? decode : bestDecode;
            decodeRates.push_back(mibs / decode);
            replayRates.push_back(mibs / replay);
        }
        auto quantile = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
        };
        std::printf("%-6s %8.3f %8.3f %8.3f %8.3f %12.1f %12.1f\n", name, quantile(ratios, 0.5),
                    quantile(ratios, 0.25), quantile(ratios, 0.75), bestReplay / bestDecode, quantile(decodeRates, 0.5),
                    quantile(replayRates, 0.5));
    }
    return 0;
}

// Two builds of the filter side by side in one process, for a change to
// the decoder measured against the build before it: each library is loaded
// with its own symbols first, and the two read the plain, attr and ruler
// documents (KIB KiB each) in turns, `pairs` pairs, the first of a pair
// taking turns too.  The figure is B's time over A's: the median of the
// pairs with the quartiles, and the fastest over the fastest.  Between
// processes the machine's speed moves by more than most such changes; in
// turns within one, both builds see it alike.
int ab_ratios(const char *libA, const char *libB, long pairs, long kib)
{
    if (pairs <= 0 || kib <= 0) {
        std::fprintf(stderr, "enw_bench: --ab LIB_A LIB_B PAIRS KIB: both counts above 0\n");
        return 1;
    }
    VwRtns tables[2] = {};
    for (int k = 0; k < 2; ++k) {
        const char *path = k == 0 ? libA : libB;
        void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        auto get = lib != nullptr ? reinterpret_cast<VwGetRtnsFn>(dlsym(lib, "VwGetRtns")) : nullptr;
        if (get == nullptr) {
            std::fprintf(stderr, "enw_bench: %s: %s\n", path, dlerror());
            return 1;
        }
        get(&tables[k], VW_RTNS_COUNT);
    }
    std::printf("%-6s %8s %8s %8s %8s %10s %10s   (B/A time, %ld pairs, %ld KiB)\n", "doc", "median", "q1", "q3",
                "best", "A ms", "B ms", pairs, kib);
    for (const char *name : {"plain", "attr", "ruler"}) {
        const DocKind *kind = kind_named(name);
        TestBlock mb(kind->make(static_cast<size_t>(kib) * 1024));
        SessionStats st{};
        std::vector<double> ratios, timesA, timesB;
        for (long i = 0; i < pairs; ++i) {
            double t[2] = {};
            for (int k : {static_cast<int>(i & 1), static_cast<int>(~i & 1)})
                t[k] = seconds([&] { read_document_with(tables[k], mb, kind->stopAtEveryBreak, Routines::KEEP, st); });
            ratios.push_back(t[1] / t[0]);
            timesA.push_back(t[0]);
            timesB.push_back(t[1]);
        }
        auto quantile = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
        };
        std::printf("%-6s %8.3f %8.3f %8.3f %8.3f %10.3f %10.3f\n", name, quantile(ratios, 0.5), quantile(ratios, 0.25),
                    quantile(ratios, 0.75), quantile(timesB, 0) / quantile(timesA, 0), quantile(timesA, 0.5) * 1e3,
                    quantile(timesB, 0.5) * 1e3);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-docs") == 0)
        return write_docs(argv[2]);
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "--ab") == 0)
        return ab_ratios(argv[2], argv[3], argc > 4 ? std::atol(argv[4]) : 401, argc > 5 ? std::atol(argv[5]) : 1024);
    if (argc >= 2 && argc <= 4 && std::strcmp(argv[1], "--ratio") == 0)
        return replay_ratios(argc > 2 ? std::atol(argv[2]) : 4001, argc > 3 ? std::atol(argv[3]) : 256);
    if (argc == 5 && (std::strcmp(argv[1], "--decode") == 0 || std::strcmp(argv[1], "--limit") == 0 ||
                      std::strcmp(argv[1], "--limit_lib") == 0 || std::strcmp(argv[1], "--replay") == 0 ||
                      std::strcmp(argv[1], "--bare") == 0))
        return profile(argv[1] + 2, argv[2], argv[3], argv[4]);

    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Counters in columns; colour only on a terminal.
    benchmark::ConsoleReporter display(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                             : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&display);
    benchmark::Shutdown();
    return 0;
}
