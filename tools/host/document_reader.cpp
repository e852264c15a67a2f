// The event layer.  A Reading holds what every reading of a document needs:
// the filter's records, the order of entry point calls, the paging of
// --paragraphs and the "no progress, stop" guard, and the regions open now.
// An EventReading turns the output calls into document events; a RawReading
// hands them on as they are, for the trace.
//
// Paragraphs.  The characters of a paragraph are kept, already in UTF-8,
// until its end, because its layout is the one in force at its break (a
// full-width line gets the full-width margins the filter sends just before
// its break) and because a tab's stop depends on the text after the tab.
// The buffer is bounded: once a paragraph holds PARAGRAPH_TEXT_CAP bytes of
// text (or PARAGRAPH_PIECE_CAP runs, tabs and marks), begin_paragraph goes
// out with the layout in force at that point, the paragraph so far follows,
// and the rest of it streams out each time the buffer fills again.  A tab
// cut off from the text after it by such a flush takes its stop from the
// text buffered up to that point.
#include "document_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "utf8.h"

namespace enwhost {

namespace {

constexpr size_t PARAGRAPH_TEXT_CAP = size_t{1} << 20;  // bytes of UTF-8
constexpr size_t PARAGRAPH_PIECE_CAP = size_t{1} << 16; // runs, tabs and marks
constexpr size_t FIRST_TEXT_CAPACITY = size_t{1} << 12;
constexpr size_t UTF8_MAX = 4;           // bytes of one code's UTF-8
constexpr size_t PENDING_CODES = 4096;   // multi-byte code pages: codes converted at a time
constexpr int32_t HIGHEST_ATTR_ID = 31;  // Attrs has one bit per id up to here

// A slot holds one type; each routine goes in as SoRtn and the filter calls
// it back with the type of its id.
template <typename Fn>
void install(const VwRtns &rtns, int16_t id, Fn fn, ProcData *proc)
{
    rtns.SetSoRtn(id, reinterpret_cast<SoRtn>(fn), proc);
}

// Every slot a reading fills, so that a pass can empty them all first.
constexpr int16_t USED_SLOTS[] = {SO_CHAR,       SO_SPECIALCHAR, SO_CHARATTR, SO_CHARHEIGHT,  SO_PARAALIGN,
                                  SO_PARAINDENTS, SO_TABSBEGIN,   SO_TABSEND,  SO_TABSTOP,     SO_PARAMARGINS,
                                  SO_REGION,     SO_BREAK,       SO_SECTION};

// User1 of every output call is the Reading.
class Reading {
public:
    explicit Reading(const VwRtns &rtns) : rtns_(rtns) {}
    virtual ~Reading() = default;
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

    ReadSummary run(BlockHandle *block, const ParagraphRange *range);
    PageSummary run_page(BlockHandle *block, const PageRequest &request);
    // A reading kept open between calls (DocumentScanner): opened and
    // stood at the first line record; then read on a number of breaks at a
    // time, the position there saved; then closed.
    bool start(BlockHandle *block, CharStream *&stream, Result &result);
    bool scan_on(CharStream *stream, long paragraphs, uint32_t bytes, PagePosition &next);
    void close(CharStream *stream);

    static Reading *of(intptr_t user1) { return reinterpret_cast<Reading *>(user1); }

    // The bookkeeping of SoBreak and SoRegion, the same in every pass;
    // note_break returns the answer to the filter.
    int32_t note_break(int32_t type)
    {
        switch (type) {
        case SO_BREAK_PARAGRAPH:
            breaks_++;
            return stopAtBreaks_ ? 1 : 0;
        case SO_BREAK_END:
            ended_ = true;
            break;
        case SO_BREAK_REGION_END:
            if (!regions_.empty())
                regions_.pop_back();
            break;
        default:
            break;
        }
        return 0;
    }
    void note_region(int32_t kind) { regions_.push_back(kind); }
    void note_content() { delivered_ = true; }

    // Paragraphs as the events number them, the one numbering of ranges
    // and counts: a paragraph ends at each paragraph break, and at the
    // start or end of a region and at the end of the text when it holds
    // something (a character, a tab or a mark).  True when one ends here,
    // counted; `holds`: the paragraph holds something.  Once its end has
    // gone out, the caller calls after_paragraph_end().
    bool end_paragraph_here(bool atBreak, bool holds)
    {
        holding_ = false;
        if (!atBreak && !holds)
            return false;
        ++paragraphs_;
        return true;
    }
    // The passes that see the calls only (counting, raw): the end that
    // SoBreak of `type`, or SoRegion (`type` 0), makes.
    bool end_paragraph_at(int32_t type)
    {
        return (type == 0 || type == SO_BREAK_PARAGRAPH || type == SO_BREAK_REGION_START ||
                type == SO_BREAK_REGION_END || type == SO_BREAK_END) &&
               end_paragraph_here(type == SO_BREAK_PARAGRAPH, holding_);
    }
    void note_holding() { holding_ = true; }
    // A range's delivering pass: open or shut the output as the paragraph
    // count passes the range's bounds.
    void after_paragraph_end()
    {
        if (!gated_)
            return;
        if (shut_ && paragraphs_ == before_) {
            shut_ = false;
            pass_output(true);
        } else if (!shut_ && last_ != 0 && paragraphs_ >= last_) {
            shut_ = true;
            pass_output(false);
        }
    }


protected:
    // Around the reading, whatever its result.
    virtual void begin() = 0;
    virtual void end() = 0;
    // Fills the slots for the pass that delivers the document.
    virtual void install_routines() = 0;
    // The delivering pass starts at a saved position with `regions_` open.
    virtual void resume() = 0;
    // A range's delivering pass starts at the break before the paragraph
    // wanted, which may lie after a region's start or end inside a
    // paragraph: what comes before it goes out to no one.  The output is
    // shut (open false) until the paragraph before the range has ended,
    // then opened with the regions open there; and shut again after the
    // range's last paragraph.
    virtual void pass_output(bool open) = 0;

    const VwRtns &rtns_;
    ProcData *proc_ = nullptr;
    std::vector<int32_t> regions_; // open now, innermost last, as SoRegion gave their kinds
    bool ended_ = false;           // SoBreak(2, 0) seen
    bool delivered_ = false;       // content sent on: a paragraph, or a raw character
    long paragraphs_ = 0;          // paragraphs ended, as the events number them
    bool holding_ = false;         // counting and raw passes: the paragraph holds something

private:
    // The filter's records for one document and its stream over `block`,
    // opened; false (with `result` set) when that fails, with nothing left.
    bool open(BlockHandle *block, CharStream *&stream, Result &result);
    void save_position(CharStream *stream, PagePosition &at);
    // Between begin() and end(): the filter's records and stream opened
    // over `block`, the header read and the section begun, then `body` with
    // the stream, then all closed; `result` says when the records could
    // not be had or the header was refused (and `body` is not run).
    template <typename Body>
    void read_document_with(BlockHandle *block, Result &result, Body body)
    {
        begin();
        CharStream *stream = nullptr;
        if (!open(block, stream, result)) {
            end();
            return;
        }
        FileInfo info;
        if (rtns_.StreamOpen(stream, 0, 0, &info, proc_) != VW_OK) {
            result = Result::Refused;
        } else {
            rtns_.StreamSection(stream, proc_);
            body(stream);
        }
        end();
        close(stream);
    }
    void read_page_of(CharStream *stream, const PageRequest &request, PageSummary &summary);
protected:
    // The routines of a pass that counts: the breaks and the regions, and
    // with `withHolding` what a paragraph holds, for the paragraphs as the
    // events number them.
    void install_counting(bool withHolding);

private:
    void read_range(CharStream *stream, const ParagraphRange &range, ReadSummary &summary);
    // After a pass that read on to the end: where the text ended.
    void note_end(CharStream *stream, ReadSummary &summary)
    {
        if (!ended_)
            return;
        rtns_.StreamTell(stream, proc_);
        summary.textEnded = true;
        summary.endPosition = proc_->SeekPos;
    }
    // Read calls until the text ends or `breaks_` reaches `until` (0: no
    // limit), with `after` after each.  A read call that reports neither a
    // paragraph break nor the end ends the loop too, so that no document
    // can keep the host reading.
    template <typename After>
    void read_on(CharStream *stream, long until, After after)
    {
        while (!ended_ && (until == 0 || breaks_ < until)) {
            const long before = breaks_;
            rtns_.StreamRead(stream, proc_);
            after();
            if (breaks_ == before && !ended_)
                break;
        }
    }

    // Read calls until the text ends or paragraph `last` has ended (0: no
    // limit); as read_on, a read call that reports neither a paragraph
    // break nor the end ends the loop too.
    void read_to_paragraph(CharStream *stream, long last)
    {
        while (!ended_ && (last == 0 || paragraphs_ < last)) {
            const long breaksBefore = breaks_;
            rtns_.StreamRead(stream, proc_);
            if (breaks_ == breaksBefore && !ended_)
                break;
        }
    }

    bool stopAtBreaks_ = false; // the answer to SoBreak(1, 0)
    long breaks_ = 0;           // paragraph breaks seen
    bool gated_ = false;        // a range's delivering pass
    bool shut_ = false;         // its output is shut
    long before_ = 0, last_ = 0; // its paragraphs before the first wanted, and its last (0: to the end)
};

int32_t counting_break(int32_t type, int32_t, intptr_t u1, intptr_t)
{
    Reading *r = Reading::of(u1);
    r->end_paragraph_at(type);
    return r->note_break(type);
}
int32_t counting_region(int32_t kind, int32_t, intptr_t u1, intptr_t)
{
    Reading *r = Reading::of(u1);
    r->end_paragraph_at(0);
    r->note_region(kind);
    return 0;
}
int32_t counting_char(int32_t, intptr_t u1, intptr_t)
{
    Reading::of(u1)->note_holding();
    return 0;
}
int32_t counting_special_char(int32_t, int32_t, intptr_t u1, intptr_t)
{
    Reading::of(u1)->note_holding();
    return 0;
}

// The pass that finds where a range starts sends nothing on: only the breaks
// and the regions are kept.
void Reading::install_counting(bool withHolding)
{
    for (int16_t id : USED_SLOTS)
        rtns_.SetSoRtn(id, nullptr, proc_);
    install<SoRegionRtn>(rtns_, SO_REGION, counting_region, proc_);
    install<SoBreakRtn>(rtns_, SO_BREAK, counting_break, proc_);
    if (withHolding) {
        install<SoCharRtn>(rtns_, SO_CHAR, counting_char, proc_);
        install<SoSpecialCharRtn>(rtns_, SO_SPECIALCHAR, counting_special_char, proc_);
    }
}

// A first pass answers 1 at every paragraph break, as a viewer paging
// through the document does, and counts the paragraphs as the events number
// them.  At each break before the first paragraph wanted it remembers the
// position (VwStreamTell, then VwGetData), the paragraphs ended there and
// the regions open there.  It reads on to the end, so that the count of
// paragraphs is the whole document's, then returns to the last position
// remembered (VwSetData, then VwStreamSeek), reopens the regions and reads
// the range, its output shut until the paragraphs before it have ended
// (they may end at a region's start or end, where no position is taken).
//
// The save area lacks one field that carries from one line record to the
// next: NoBreak, whether the coming line end is soft.  A record restored
// after reading on to the end would keep the value the end left, and could
// join the first paragraph wanted to the next one; so the host keeps
// NoBreak beside the save area and puts it back after VwSetData, and the
// range reads as the same paragraphs of a straight reading do.
void Reading::read_range(CharStream *stream, const ParagraphRange &range, ReadSummary &summary)
{
    install_counting(true);
    stopAtBreaks_ = true;
    const long before = range.first - 1; // paragraphs before the first wanted
    SaveData save{};
    uint8_t noBreakThere = 0;
    long paragraphsThere = 0;
    std::vector<int32_t> openThere;
    auto remember = [&] {
        rtns_.StreamTell(stream, proc_);
        rtns_.GetData(save.Bytes, proc_);
        noBreakThere = proc_->NoBreak;
        paragraphsThere = paragraphs_;
        openThere = regions_;
    };
    remember();
    read_on(stream, 0, [&] {
        if (paragraphs_ <= before && paragraphs_ > paragraphsThere)
            remember();
    });
    if (!ended_)
        end_paragraph_here(false, holding_); // the data ended
    summary.paragraphs = paragraphs_;
    note_end(stream, summary);
    if (range.first > summary.paragraphs) {
        summary.rangePastEnd = true;
        ended_ = true; // nothing of the document is delivered
        regions_.clear();
        return;
    }

    rtns_.SetData(save.Bytes, proc_);
    proc_->NoBreak = noBreakThere;
    rtns_.StreamSeek(stream, proc_);
    install_routines();
    ended_ = false;
    breaks_ = 0;
    paragraphs_ = paragraphsThere;
    holding_ = false;
    regions_ = openThere;
    gated_ = true;
    before_ = before;
    last_ = range.last;
    shut_ = paragraphs_ < before;
    if (shut_)
        pass_output(false);
    resume();
    stopAtBreaks_ = range.last != 0;
    read_to_paragraph(stream, range.last);
}

bool Reading::open(BlockHandle *block, CharStream *&stream, Result &result)
{
    proc_ = rtns_.AllocProc();
    if (!proc_) {
        result = Result::NoMemory;
        return false;
    }
    stream = nullptr;
    rtns_.LocalUp(block, &stream, proc_);
    if (!stream) {
        rtns_.FreeProc(proc_);
        proc_ = nullptr;
        result = Result::NoMemory;
        return false;
    }
    rtns_.SetUser(reinterpret_cast<intptr_t>(this), 0, proc_);
    install_routines();
    return true;
}

void Reading::close(CharStream *stream)
{
    rtns_.StreamClose(stream, proc_);
    BlockHandle *back = nullptr;
    rtns_.LocalDown(stream, &back, proc_);
    rtns_.FreeProc(proc_);
    proc_ = nullptr;
}

ReadSummary Reading::run(BlockHandle *block, const ParagraphRange *range)
{
    ReadSummary summary;
    read_document_with(block, summary.result, [&](CharStream *stream) {
        if (range) {
            read_range(stream, *range, summary);
        } else {
            read_on(stream, 0, [] {});
            note_end(stream, summary);
        }
    });
    if (!range)
        summary.paragraphs = paragraphs_; // the last counted by end()
    return summary;
}

// A page starts where the last one stopped: the save area goes back with
// the NoBreak kept beside it (see read_range), and the regions open there
// are opened again.  The read calls stop at each paragraph break, and the
// position at the last one is the next page's.
void Reading::save_position(CharStream *stream, PagePosition &at)
{
    rtns_.StreamTell(stream, proc_);
    rtns_.GetData(at.save.Bytes, proc_);
    at.noBreak = proc_->NoBreak;
    at.regions = regions_;
    at.paragraph = paragraphs_;
}

// A page starts at a saved position: the save area goes back with the
// NoBreak kept beside it (see read_range), and the regions open there are
// opened again.  The read calls stop at each paragraph break.  (A page
// saves no position for the next: a position saved by a reading that
// itself started at one would carry what the return does not restore
// exactly, a margin the ruler's walk back reads otherwise, say, from page
// to page.  The scanner saves them all in one reading.)
void Reading::read_page_of(CharStream *stream, const PageRequest &request, PageSummary &summary)
{
    if (request.from) {
        rtns_.SetData(request.from->save.Bytes, proc_);
        proc_->NoBreak = request.from->noBreak;
        rtns_.StreamSeek(stream, proc_);
        paragraphs_ = request.from->paragraph;
        regions_ = request.from->regions;
        resume();
    }
    stopAtBreaks_ = true;
    // The page's paragraphs, as the events number them: what a range of
    // them gives, its output shut after the last (see read_range).
    const long until = request.paragraphs == 0 ? 0 : paragraphs_ + request.paragraphs;
    gated_ = until != 0;
    before_ = paragraphs_;
    last_ = until;
    read_to_paragraph(stream, until);
    // Short of the page's last paragraph, the text ended, or a read call
    // made no progress, which ends the document as the end would.
    summary.ended = ended_ || until == 0 || paragraphs_ < until;
}

bool Reading::start(BlockHandle *block, CharStream *&stream, Result &result)
{
    if (!open(block, stream, result))
        return false;
    FileInfo info;
    if (rtns_.StreamOpen(stream, 0, 0, &info, proc_) != VW_OK) {
        result = Result::Refused;
        close(stream);
        return false;
    }
    rtns_.StreamSection(stream, proc_);
    install_counting(true);
    stopAtBreaks_ = true;
    return true;
}

// One read call at a time, each stopping at a paragraph break, and the
// stream's position asked after each (VwStreamTell) for the bytes passed.
bool Reading::scan_on(CharStream *stream, long paragraphs, uint32_t bytes, PagePosition &next)
{
    const long until = paragraphs_ + std::max(paragraphs, 1L);
    rtns_.StreamTell(stream, proc_);
    const uint32_t from = proc_->SeekPos;
    while (!ended_ && paragraphs_ < until) {
        const long before = breaks_;
        rtns_.StreamRead(stream, proc_);
        if (breaks_ == before)
            return false; // the end, or no progress
        rtns_.StreamTell(stream, proc_);
        if (proc_->SeekPos - from >= bytes)
            break;
    }
    if (ended_)
        return false;
    save_position(stream, next);
    return true;
}

PageSummary Reading::run_page(BlockHandle *block, const PageRequest &request)
{
    PageSummary summary;
    read_document_with(block, summary.result,
                       [&](CharStream *stream) { read_page_of(stream, request, summary); });
    return summary;
}

// ---------------------------------------------------------------------------
// Events.

// The output of a range's delivering pass, shut while what comes before or
// after the range is read.  Shut after the range, it still lets the end of
// the text through, and ends the regions it let begin before the document
// ends, so the output stays balanced.
class OutputGate : public DocumentListener {
public:
    explicit OutputGate(DocumentListener &inner) : inner_(inner) {}
    void open(bool passing) { open_ = passing; }

    void begin_document(const DocumentInfo &info) override { inner_.begin_document(info); }
    void end_document() override
    {
        for (; depth_ > 0; --depth_)
            inner_.end_region();
        inner_.end_document();
    }
    void begin_paragraph(const ParagraphLayout &l) override
    {
        if (open_)
            inner_.begin_paragraph(l);
    }
    void end_paragraph(ParagraphEnd why) override
    {
        if (open_)
            inner_.end_paragraph(why);
    }
    void text(std::string_view utf8, size_t columns, Attrs attrs) override
    {
        if (open_)
            inner_.text(utf8, columns, attrs);
    }
    void tab(const TabEvent &tab, Attrs attrs) override
    {
        if (open_)
            inner_.tab(tab, attrs);
    }
    void tabs(const TabEvent *tabs, size_t count, Attrs attrs) override
    {
        if (open_)
            inner_.tabs(tabs, count, attrs);
    }
    void tab_row(size_t count, Attrs attrs) override
    {
        if (open_)
            inner_.tab_row(count, attrs);
    }
    void mark(Attrs attrs) override
    {
        if (open_)
            inner_.mark(attrs);
    }
    void begin_region(int32_t kind) override
    {
        if (!open_)
            return;
        ++depth_;
        inner_.begin_region(kind);
    }
    void end_region() override
    {
        if (!open_ || depth_ == 0)
            return;
        --depth_;
        inner_.end_region();
    }
    void end_of_text() override
    {
        for (; depth_ > 0; --depth_)
            inner_.end_region();
        inner_.end_of_text();
    }
    bool wants_layout() const override { return inner_.wants_layout(); }
    bool wants_tab_positions() const override { return inner_.wants_tab_positions(); }

private:
    DocumentListener &inner_;
    bool open_ = true;
    size_t depth_ = 0; // regions let begin and not yet ended
};

class EventReading : public Reading {
public:
    EventReading(const VwRtns &rtns, const Charset &charset, const DocumentInfo &info, DocumentListener &listener)
        : Reading(rtns), gate_(listener), out_(&gate_), info_(info), charset_(charset), converter_(charset),
          wantsLayout_(listener.wants_layout()), wantsTabPositions_(listener.wants_tab_positions()),
          wantsDots_(wantsLayout_ && wantsTabPositions_)
    {
        std::memcpy(codes_, charset.padded_entries(), sizeof codes_);
        dotInText_ = charset.single_byte() && finds_dot_in_text(charset, oneByteCodes_);
        text_.reset(new char[FIRST_TEXT_CAPACITY]);
        capacity_ = FIRST_TEXT_CAPACITY;
        lastRoomy_ = capacity_ - UTF8_MAX;
    }

    // A reading of the whole document never shuts its output: the events
    // go straight to the listener.
    void ungate(DocumentListener &listener) { out_ = &listener; }

    static EventReading *of(intptr_t user1) { return static_cast<EventReading *>(Reading::of(user1)); }

    // SoChar, single-byte code pages: the code's UTF-8 from the table,
    // stored with one fixed-size copy.  The layout version also finds the
    // first "." after a tab, where a decimal stop aligns the text, for the
    // code pages where it cannot be found in the text afterwards (see
    // finds_dot_in_text).
    static int32_t char_plain(int32_t ch, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        if (__builtin_expect(r->length_ > r->lastRoomy_, 0))
            return char_after_room(ch, r);
        r->store(static_cast<uint8_t>(ch));
        return 0;
    }
    static int32_t char_layout(int32_t ch, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        if (__builtin_expect(r->length_ > r->lastRoomy_, 0))
            return char_after_room(ch, r);
        if (static_cast<uint8_t>(ch) == SO_TAB_DECIMAL_CHAR && r->dot_ < 0)
            r->dot_ = r->columns_;
        r->store(static_cast<uint8_t>(ch));
        return 0;
    }
    // Out of line, so that the routines above need no registers saved.
    [[gnu::noinline]] static int32_t char_after_room(int32_t ch, EventReading *r)
    {
        r->make_room();
        if (r->wantsDots_ && !r->dotInText_ && static_cast<uint8_t>(ch) == SO_TAB_DECIMAL_CHAR && r->dot_ < 0)
            r->dot_ = r->columns_;
        r->store(static_cast<uint8_t>(ch));
        return 0;
    }
    // Multi-byte code pages: the codes wait in `pending_` and are converted
    // a block at a time.
    static int32_t char_pending(int32_t ch, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        if (static_cast<uint8_t>(ch) == SO_TAB_DECIMAL_CHAR && r->dot_ < 0)
            r->dot_ = r->columns_;
        r->pending_.push_back(static_cast<char>(ch));
        r->columns_++;
        if (r->pending_.size() >= PENDING_CODES)
            r->convert_pending(false);
        return 0;
    }

    // Documents laid out with tabs send long rows of them: a tab that joins
    // the row before it is only counted, here, with no registers to save.
    // (The slow path tells a tab from a mark again, so that no flag of it is
    // kept here.)
    static int32_t special_char(int32_t kind, int32_t code, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        if (__builtin_expect(kind == SO_SPECIAL_TAB_KIND && code == SO_SPECIAL_TAB_CODE && r->rowRoom_ > 0 &&
                                 r->columns_ == r->rowColumns_,
                             1)) {
            r->rowRoom_--; // the row's count and rowTabs_ follow when it closes
            return 0;
        }
        return tab_or_mark(kind, code, r);
    }
    [[gnu::noinline]] static int32_t tab_or_mark(int32_t kind, int32_t code, EventReading *r)
    {
        if (kind == SO_SPECIAL_TAB_KIND && code == SO_SPECIAL_TAB_CODE)
            r->add_tab();
        else
            r->add_mark();
        return 0;
    }
    // Half the switches a document sends restate what is in force: those
    // return here.  A change closes the run; in the common case, with no
    // call to make on the way, that is done in switch_attrs with no
    // registers to save, and otherwise in switch_attrs_by_calls.
    static int32_t char_attr(int32_t id, int32_t on, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        if (id < 0 || id > HIGHEST_ATTR_ID)
            return 0;
        const Attrs now = on ? r->attrs_ | attr_bit(id) : r->attrs_ & ~attr_bit(id);
        if (now == r->attrs_)
            return 0;
        return switch_attrs(r, now);
    }
    [[gnu::noinline]] static int32_t switch_attrs(EventReading *r, Attrs now)
    {
        r->close_row();
        if (__builtin_expect(!r->close_run_in_place(), 0))
            return switch_attrs_by_calls(r, now);
        r->attrs_ = now;
        return 0;
    }
    [[gnu::noinline]] static int32_t switch_attrs_by_calls(EventReading *r, Attrs now)
    {
        r->close_run();
        r->attrs_ = now;
        return 0;
    }
    static int32_t char_height(int32_t height, intptr_t u1, intptr_t)
    {
        of(u1)->layout_.charHeight = height;
        return 0;
    }
    static int32_t para_align(int32_t align, intptr_t u1, intptr_t)
    {
        of(u1)->layout_.align = align;
        return 0;
    }
    static int32_t para_indents(int32_t left, int32_t right, int32_t first, intptr_t u1, intptr_t)
    {
        ParagraphLayout &l = of(u1)->layout_;
        l.indentLeft = left;
        l.indentRight = right;
        l.indentFirst = first;
        return 0;
    }
    static int32_t tabs_begin(intptr_t u1, intptr_t)
    {
        of(u1)->building_.clear();
        return 0;
    }
    static int32_t tab_stop(const TabRecord *tab, intptr_t u1, intptr_t)
    {
        of(u1)->building_.push_back(TabStopInfo{tab->Type, tab->Position, tab->Char});
        return 0;
    }
    static int32_t tabs_end(intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        r->layout_.tabs = r->building_;
        std::stable_sort(r->layout_.tabs.begin(), r->layout_.tabs.end(),
                         [](const TabStopInfo &a, const TabStopInfo &b) { return a.position < b.position; });
        return 0;
    }
    static int32_t para_margins(int32_t left, int32_t right, intptr_t u1, intptr_t)
    {
        ParagraphLayout &l = of(u1)->layout_;
        l.marginLeft = left;
        l.marginRight = right;
        return 0;
    }
    static int32_t region(int32_t kind, int32_t, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        r->end_paragraph(ParagraphEnd::Region);
        r->reopen_if_pending();
        r->note_region(kind);
        r->out_->begin_region(kind);
        return 0;
    }
    static int32_t brk(int32_t type, int32_t, intptr_t u1, intptr_t)
    {
        EventReading *r = of(u1);
        switch (type) {
        case SO_BREAK_PARAGRAPH:
            r->end_paragraph(ParagraphEnd::Break);
            r->after_break();
            break;
        case SO_BREAK_END:
            r->end_paragraph(ParagraphEnd::Text);
            r->close_regions();
            r->out_->end_of_text();
            break;
        case SO_BREAK_REGION_START:
            r->end_paragraph(ParagraphEnd::Region);
            break;
        case SO_BREAK_REGION_END:
            r->end_paragraph(ParagraphEnd::Region);
            if (!r->regions_.empty())
                r->out_->end_region();
            break;
        default:
            break;
        }
        return r->note_break(type);
    }

protected:
    void begin() override { out_->begin_document(info_); }
    void end() override
    {
        if (!ended_) { // the data ended, or the range did
            end_paragraph(ParagraphEnd::Text);
            close_regions();
        }
        out_->end_document();
    }

    void install_routines() override
    {
        const VwRtns &t = rtns_;
        SoCharRtn ch = !charset_.single_byte() ? char_pending : wantsDots_ && !dotInText_ ? char_layout : char_plain;
        install<SoCharRtn>(t, SO_CHAR, ch, proc_);
        install<SoSpecialCharRtn>(t, SO_SPECIALCHAR, special_char, proc_);
        if (wantsLayout_) {
            install<SoCharAttrRtn>(t, SO_CHARATTR, char_attr, proc_);
            install<SoCharHeightRtn>(t, SO_CHARHEIGHT, char_height, proc_);
            install<SoParaAlignRtn>(t, SO_PARAALIGN, para_align, proc_);
            install<SoParaIndentsRtn>(t, SO_PARAINDENTS, para_indents, proc_);
            install<SoTabsRtn>(t, SO_TABSBEGIN, tabs_begin, proc_);
            install<SoTabsRtn>(t, SO_TABSEND, tabs_end, proc_);
            install<SoTabStopRtn>(t, SO_TABSTOP, tab_stop, proc_);
            install<SoParaMarginsRtn>(t, SO_PARAMARGINS, para_margins, proc_);
        }
        install<SoRegionRtn>(t, SO_REGION, region, proc_);
        install<SoBreakRtn>(t, SO_BREAK, brk, proc_);
    }

    // The layout the read call restates at the saved position replaces the
    // defaults; the regions open there are opened again.
    void resume() override
    {
        layout_ = ParagraphLayout{};
        attrs_ = 0;
        close_row();
        for (int32_t kind : regions_)
            out_->begin_region(kind);
    }
    // Opened, the output gets the regions open then before what comes next:
    // a paragraph or a region of its own.  (A region that ends first was
    // never begun for it: the gate lets no end through that it let no
    // begin through.)
    void pass_output(bool open) override
    {
        gate_.open(open);
        reopen_ = open;
    }
    void reopen_if_pending()
    {
        if (!reopen_)
            return;
        reopen_ = false;
        for (int32_t kind : regions_)
            out_->begin_region(kind);
    }

private:
    // A tab piece stands for `count` tabs in a row with the same
    // attributes: each but the last has nothing after it (no codes, no
    // "."), and `columns` and `dot` are the last one's.  Documents laid out
    // with tabs hold long rows of them, and one piece for the row keeps the
    // per-tab work to a count.
    static_assert(PARAGRAPH_TEXT_CAP + PENDING_CODES * UTF8_MAX < UINT32_MAX, "a run's end fits its field");
    struct Piece {
        Attrs attrs = 0;
        uint32_t end = 0;   // Run: where its text ends in text_
        uint32_t count = 1; // Tab: the tabs in the row
        enum Kind : uint8_t { Run, Tab, Mark } kind = Run;
        long columns = 0;   // Run: its codes; Tab: the codes after it, to the next tab
        long dot = -1;      // Tab: the column of the first "." after it, counted from it
    };

    // The pieces of the paragraph so far: an array that keeps its room from
    // paragraph to paragraph, with a push that stays inline.
    class Pieces {
    public:
        Piece &push()
        {
            if (__builtin_expect(size_ == capacity_, 0))
                grow();
            Piece &p = data_[size_++];
            p = Piece{};
            return p;
        }
        // push() when !full(): no test for room.
        Piece &push_in_room()
        {
            Piece &p = data_[size_++];
            p = Piece{};
            return p;
        }
        bool full() const { return size_ == capacity_; }
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        Piece &back() { return data_[size_ - 1]; }
        Piece &operator[](size_t i) { return data_[i]; }
        const Piece *begin() const { return data_.get(); }
        const Piece *end() const { return data_.get() + size_; }
        void clear() { size_ = 0; }

    private:
        [[gnu::noinline]] void grow()
        {
            constexpr size_t FIRST_PIECES = 64;
            const size_t capacity = std::max(FIRST_PIECES, 2 * capacity_);
            std::unique_ptr<Piece[]> bigger(new Piece[capacity]);
            std::copy(begin(), end(), bigger.get());
            data_ = std::move(bigger);
            capacity_ = capacity;
        }
        std::unique_ptr<Piece[]> data_;
        size_t size_ = 0, capacity_ = 0;
    };

    void store(uint8_t code)
    {
        const uint64_t c = codes_[code];
        const uint32_t bytes = static_cast<uint32_t>(c);
        std::memcpy(text_.get() + length_, &bytes, sizeof bytes);
        length_ += static_cast<size_t>(c >> 32);
        columns_++;
    }

    // Room for one more code: a larger buffer, up to the cap, and past it the
    // paragraph so far goes out.
    void make_room()
    {
        if (capacity_ < PARAGRAPH_TEXT_CAP) {
            grow(std::min(capacity_ * 2, PARAGRAPH_TEXT_CAP + UTF8_MAX));
            return;
        }
        close_run();
        flush();
    }
    void grow(size_t capacity)
    {
        std::unique_ptr<char[]> bigger(new char[capacity]);
        std::memcpy(bigger.get(), text_.get(), length_);
        text_ = std::move(bigger);
        capacity_ = capacity;
        lastRoomy_ = capacity_ - UTF8_MAX;
    }
    void append_text(const std::string &s)
    {
        if (length_ + s.size() > capacity_)
            grow(std::max(length_ + s.size(), std::min(capacity_ * 2, PARAGRAPH_TEXT_CAP + UTF8_MAX)));
        std::memcpy(text_.get() + length_, s.data(), s.size());
        length_ += s.size();
    }

    // Multi-byte code pages: the pending codes into text_; `finish` where a
    // sequence may not go on (a tab, a mark, the end of the paragraph).
    void convert_pending(bool finish)
    {
        if (charset_.single_byte())
            return;
        scratch_.clear();
        converter_.convert(reinterpret_cast<const uint8_t *>(pending_.data()), pending_.size(), scratch_);
        pending_.clear();
        if (finish)
            converter_.finish(scratch_);
        append_text(scratch_);
        if (length_ >= PARAGRAPH_TEXT_CAP) {
            close_run();
            flush();
        }
    }

    // The codes since the last piece become a run with the attributes in
    // force, or join the run before when that has the same attributes.
    void close_run()
    {
        if (!pending_.empty()) // codes wait only with a multi-byte code page
            convert_pending(false);
        if (columns_ == runColumns_ && length_ == lastRunEnd_)
            return;
        const long columns = columns_ - runColumns_;
        runColumns_ = columns_;
        lastRunEnd_ = length_;
        if (!pieces_.empty() && pieces_.back().kind == Piece::Run &&
            (pieces_.back().attrs == attrs_ || columns == 0)) {
            pieces_.back().end = static_cast<uint32_t>(length_);
            pieces_.back().columns += columns;
            return;
        }
        add_piece(Piece::Run, static_cast<uint32_t>(length_), columns);
    }

    // close_run where it needs no call: false, with nothing done, when
    // codes wait for conversion, the pieces have no room for one more, or
    // one more would reach the cap and flush the paragraph so far.
    [[gnu::always_inline]] bool close_run_in_place()
    {
        if (!pending_.empty())
            return false;
        if (columns_ == runColumns_ && length_ == lastRunEnd_)
            return true;
        const long columns = columns_ - runColumns_;
        const bool joins = !pieces_.empty() && pieces_.back().kind == Piece::Run &&
                           (pieces_.back().attrs == attrs_ || columns == 0);
        if (!joins && (pieces_.full() || pieces_.size() + 1 + rowTabs_ >= PARAGRAPH_PIECE_CAP))
            return false;
        runColumns_ = columns_;
        lastRunEnd_ = length_;
        if (joins) {
            pieces_.back().end = static_cast<uint32_t>(length_);
            pieces_.back().columns += columns;
            return true;
        }
        close_row();
        Piece &p = pieces_.push_in_room();
        p.attrs = attrs_;
        p.end = static_cast<uint32_t>(length_);
        p.kind = Piece::Run;
        p.columns = columns;
        return true;
    }

    // A piece with the attributes in force.  It is written field by field
    // where it lies in pieces_: a whole piece built beside it and copied
    // in would be read back as wider words than were just stored, which
    // the processor cannot forward from its stores.  The cap counts every
    // run, tab and mark, a row of tabs tab by tab.
    [[gnu::always_inline]] void add_piece(Piece::Kind kind, uint32_t end, long columns)
    {
        close_row();
        Piece &p = pieces_.push();
        p.attrs = attrs_;
        p.end = end;
        p.kind = kind;
        p.columns = columns;
        if (pieces_.size() + rowTabs_ >= PARAGRAPH_PIECE_CAP)
            flush();
    }

    // The width after the last tab, and where its "." is, once known.
    void close_tab()
    {
        if (openTab_ == NO_TAB)
            return;
        Piece &tab = pieces_[openTab_];
        tab.columns = columns_ - tabColumn_;
        tab.dot = dot_after_tab();
    }

    // The column of the first "." after the open tab, counted from it, or
    // -1 (also for a listener without layout, which has no decimal stops,
    // and for one that does not read where its tabs take the text).
    // Where the code page lets it, it is found in the text stored since the
    // tab: the "." is the only code whose UTF-8 holds the byte '.', and the
    // codes before it are counted from their bytes.
    long dot_after_tab() const
    {
        if (!wantsDots_)
            return -1;
        if (!dotInText_)
            return dot_ >= 0 ? dot_ - tabColumn_ : -1;
        const char *const from = text_.get() + tabText_;
        const void *dot = std::memchr(from, SO_TAB_DECIMAL_CHAR, length_ - tabText_);
        if (!dot)
            return -1;
        const size_t bytes = static_cast<size_t>(static_cast<const char *>(dot) - from);
        return static_cast<long>(oneByteCodes_ ? bytes : utf8_length(std::string_view(from, bytes)));
    }

    // Whether the first "." after a tab can be found in the text stored
    // since the tab: the code SO_TAB_DECIMAL_CHAR is "." and no other code's
    // UTF-8 holds the byte '.', and each code is one byte (`oneByte`), or
    // one whole UTF-8 sequence, so that the codes can be counted from the
    // bytes.
    static bool finds_dot_in_text(const Charset &charset, bool &oneByte)
    {
        oneByte = charset.one_byte_entries();
        return charset.stands_alone(SO_TAB_DECIMAL_CHAR) && (oneByte || charset.whole_sequence_entries());
    }

    // A tab that follows the last tab with nothing since, that tab the last
    // piece and its attributes those in force: one more in its row.
    void add_tab()
    {
        close_row();
        convert_pending(true);
        if (columns_ == tabColumn_ && length_ == lastRunEnd_ && openTab_ != NO_TAB && openTab_ + 1 == pieces_.size() &&
            pieces_[openTab_].attrs == attrs_) {
            pieces_[openTab_].count++;
            if (pieces_.size() + ++rowTabs_ >= PARAGRAPH_PIECE_CAP)
                flush();
        } else {
            close_run();
            close_tab();
            openTab_ = pieces_.size();
            tabColumn_ = columns_;
            tabText_ = length_;
            dot_ = -1;
            add_piece(Piece::Tab, 0, 0);
        }
        open_row();
    }
    // The tab just added, while it is the last piece, is a row that the tabs
    // after it join in special_char, by a count alone, as long as nothing
    // comes between: a code moves columns_ past rowColumns_, and a new
    // piece, a change of attributes or a flush closes the row (no room).
    // rowRoom_ keeps the row short of the cap as add_tab does.
    void open_row()
    {
        close_row();
        if (openTab_ == NO_TAB || openTab_ + 1 != pieces_.size())
            return;
        row_ = &pieces_[openTab_];
        rowColumns_ = columns_;
        const size_t used = pieces_.size() + rowTabs_ + 1;
        rowRoom_ = rowOpenRoom_ = used < PARAGRAPH_PIECE_CAP ? PARAGRAPH_PIECE_CAP - used : 0;
    }
    // Closes the open row: the tabs that joined it in special_char, known
    // from the room they took, added to its count and to rowTabs_.
    void close_row()
    {
        const size_t joined = rowOpenRoom_ - rowRoom_;
        if (joined > 0) {
            row_->count += static_cast<uint32_t>(joined);
            rowTabs_ += joined;
        }
        rowRoom_ = rowOpenRoom_ = 0;
    }
    void add_mark()
    {
        convert_pending(true);
        close_run();
        add_piece(Piece::Mark, 0, 0);
    }

    // The pieces so far go out, begin_paragraph first if it has not.
    void flush()
    {
        close_row();
        close_tab();
        reopen_if_pending();
        if (!begun_) {
            begun_ = true;
            delivered_ = true;
            position_ = current_layout().indentFirst;
            out_->begin_paragraph(current_layout());
        }
        const std::vector<TabStopInfo> &stops = current_layout().tabs;
        size_t start = 0;
        for (const Piece &p : pieces_) {
            switch (p.kind) {
            case Piece::Run:
                out_->text(std::string_view(text_.get() + start, p.end - start), static_cast<size_t>(p.columns),
                               p.attrs);
                position_ += static_cast<int64_t>(p.columns) * VW_TWIPS_PER_COLUMN;
                start = p.end;
                break;
            case Piece::Tab:
                // A listener that places no tabs gets the row's count, and
                // position_ is of no use to it.
                if (!wantsTabPositions_)
                    out_->tab_row(p.count, p.attrs);
                else if (p.count == 1)
                    send_tab(stops, p.columns, p.dot, p.attrs);
                else
                    send_tab_row(stops, p);
                break;
            case Piece::Mark:
                out_->mark(p.attrs);
                break;
            }
        }
        pieces_.clear();
        rowTabs_ = 0;
        length_ = 0;
        lastRunEnd_ = 0;
        openTab_ = NO_TAB; // a tab flushed here keeps the width it had
    }

    // Where the text after a tab starts: at the first stop beyond the
    // position the tab starts at that places the text after it as the stop's
    // type says; without one, at the next multiple of DEFAULT_TAB_INTERVAL.
    // `width`: the codes after the tab; `dot`: the column of their first
    // ".", or -1.
    [[gnu::always_inline]] void send_tab(const std::vector<TabStopInfo> &stops, int64_t width, long dot, Attrs attrs)
    {
        const TabEvent tab = tab_event(stops, width, dot);
        out_->tab(tab, attrs);
        position_ = tab.to;
    }
    // A row of tabs: each but the last with nothing after it, each starting
    // where the one before took the text, in batches of events.
    void send_tab_row(const std::vector<TabStopInfo> &stops, const Piece &row)
    {
        int64_t lastStop = INT64_MIN;
        for (const TabStopInfo &t : stops)
            lastStop = std::max<int64_t>(lastStop, t.position);
        for (uint32_t left = row.count; left > 0;) {
            size_t n = 0;
            for (; n < TAB_BATCH && left > 1 && position_ < lastStop; ++n, --left) {
                tabBatch_[n] = tab_event(stops, 0, -1);
                position_ = tabBatch_[n].to;
                note_stop(n);
            }
            // Past the last stop, to the next multiple of the interval: the
            // first found as tab_past_stops finds it, each after it one
            // interval on (from a multiple, or from INT32_MAX, where the
            // next is held too).
            const size_t past = std::min<size_t>(TAB_BATCH - n, left - 1);
            if (past > 0) {
                // The slots from here on hold no stop, so only the positions
                // need writing.
                for (; batchStops_ > n; --batchStops_)
                    tabBatch_[batchStops_ - 1] = TabEvent{};
                tabBatch_[n] = tab_past_stops(position_);
                int64_t pos = tabBatch_[n].to;
                // One interval on, with no test of the bound for the steps
                // that stay within it (all of them but near INT32_MAX).
                const size_t within =
                    1 + static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(past) - 1,
                                                              (INT32_MAX - pos) / DEFAULT_TAB_INTERVAL));
                size_t i = 1;
                for (; i < within; ++i) {
                    tabBatch_[n + i].from = static_cast<int32_t>(pos);
                    pos += DEFAULT_TAB_INTERVAL;
                    tabBatch_[n + i].to = static_cast<int32_t>(pos);
                }
                for (; i < past; ++i) {
                    const int64_t to = std::min<int64_t>(pos + DEFAULT_TAB_INTERVAL, INT32_MAX);
                    tabBatch_[n + i].from = static_cast<int32_t>(pos);
                    tabBatch_[n + i].to = static_cast<int32_t>(to);
                    pos = to;
                }
                position_ = pos;
                n += past;
                left -= static_cast<uint32_t>(past);
            }
            if (n < TAB_BATCH) { // the last of the row
                tabBatch_[n] = tab_event(stops, row.columns, row.dot);
                note_stop(n);
                position_ = tabBatch_[n].to;
                ++n, --left;
            }
            out_->tabs(tabBatch_, n, row.attrs);
        }
    }
    // Slot `n` of tabBatch_ was written by tab_event: a tab that found no
    // stop holds none, as the slots past batchStops_ must, so only one that
    // found a stop moves the mark.
    void note_stop(size_t n)
    {
        if (tabBatch_[n].hasStop)
            batchStops_ = std::max(batchStops_, n + 1);
    }
    TabEvent tab_event(const std::vector<TabStopInfo> &stops, int64_t width, long dot) const
    {
        TabEvent ev;
        const int64_t pos = position_;
        ev.from = clamp(pos);
        for (const TabStopInfo &t : stops) {
            int64_t start = t.position;
            if (t.type == SO_TAB_CENTER)
                start -= width * VW_TWIPS_PER_COLUMN / 2;
            else if (t.type == SO_TAB_DECIMAL)
                start -= (dot >= 0 ? dot : width) * VW_TWIPS_PER_COLUMN;
            else if (t.type == SO_TAB_RIGHT)
                start -= width * VW_TWIPS_PER_COLUMN;
            if (start > pos) {
                ev.to = clamp(start);
                ev.hasStop = true;
                ev.stop = t;
                return ev;
            }
        }
        return tab_past_stops(pos);
    }
    // A tab from `pos` with no stop beyond: to the next multiple of
    // DEFAULT_TAB_INTERVAL.  Every stop's start lies at or before its
    // position, so from the last stop's position on no stop takes a tab.
    static TabEvent tab_past_stops(int64_t pos)
    {
        TabEvent ev;
        ev.from = clamp(pos);
        ev.to = clamp(next_interval(pos));
        return ev;
    }
    static int64_t next_interval(int64_t pos) { return (pos / DEFAULT_TAB_INTERVAL + 1) * DEFAULT_TAB_INTERVAL; }
    static int32_t clamp(int64_t twips) { return static_cast<int32_t>(std::min<int64_t>(twips, INT32_MAX)); }

    // What begin_paragraph gives: the layout in force, or the defaults for a
    // listener that does not want it.
    const ParagraphLayout &current_layout() const { return wantsLayout_ ? layout_ : defaults_; }

    // A paragraph that is empty ends only at a break.
    void end_paragraph(ParagraphEnd why)
    {
        convert_pending(true);
        close_run();
        if (!end_paragraph_here(why == ParagraphEnd::Break, begun_ || !pieces_.empty()))
            return;
        flush();
        out_->end_paragraph(why);
        begun_ = false;
        columns_ = runColumns_ = tabColumn_ = 0;
        dot_ = -1;
        after_paragraph_end();
    }

    // An indent code sets the indent of its own paragraph; the next one
    // starts at the ruler's left margin, as after a return.
    void after_break()
    {
        layout_.indentLeft = layout_.indentFirst = layout_.marginLeft;
        layout_.indentRight = 0;
    }

    void close_regions()
    {
        for (size_t n = regions_.size(); n > 0; --n)
            out_->end_region();
        regions_.clear();
    }

    static constexpr size_t NO_TAB = SIZE_MAX;
    static constexpr size_t TAB_BATCH = 64; // the events of a row of tabs sent at a time

    OutputGate gate_;
    DocumentListener *out_;      // the gate, or past it a reading that never shuts it
    bool reopen_ = false;        // the gate opened: the regions open go out before what comes next
    const DocumentInfo &info_;
    const Charset &charset_;
    CharsetConverter converter_;
    const bool wantsLayout_;    // the listener wants the layout and the attributes
    const bool wantsTabPositions_; // and where its tabs take the text
    const bool wantsDots_;      // both: a decimal stop's "." is looked for after each tab
    bool dotInText_ = false;    // the "." after a tab is found in the text (finds_dot_in_text)
    bool oneByteCodes_ = false; //   and each code is one byte of it

    ParagraphLayout layout_;    // in force now
    const ParagraphLayout defaults_{};
    std::vector<TabStopInfo> building_;
    Attrs attrs_ = 0;

    // The paragraph so far.
    uint64_t codes_[256];       // each code's UTF-8 padded in the low half, its length in the high
    std::unique_ptr<char[]> text_;
    size_t length_ = 0, capacity_ = 0;
    size_t lastRoomy_ = 0;      // the last length_ with room for one more code's UTF-8
    Pieces pieces_;
    size_t rowTabs_ = 0;        // the tabs in pieces_'s rows beyond the first of each
    Piece *row_ = nullptr;      // the open row of tabs (open_row)
    long rowColumns_ = 0;       //   columns_ when it opened
    size_t rowRoom_ = 0;        //   the tabs that may still join it; 0: no row open
    size_t rowOpenRoom_ = 0;    //   rowRoom_ when it opened
    size_t lastRunEnd_ = 0;     // where the last run's text ends
    long columns_ = 0;          // codes in the paragraph
    long runColumns_ = 0;       // columns_ where the open run began
    size_t openTab_ = NO_TAB;   // the last tab's piece, while the text after it comes
    long tabColumn_ = 0;        // columns_ at that tab
    size_t tabText_ = 0;        // length_ at that tab
    long dot_ = -1;             // the column of the first "." since that tab, or -1
    bool begun_ = false;        // begin_paragraph sent (a paragraph past the cap)
    int64_t position_ = 0;      // twips: where the next piece starts
    TabEvent tabBatch_[TAB_BATCH];
    size_t batchStops_ = 0;     // the slots of tabBatch_ before this may hold a stop
    std::string pending_, scratch_;
};

// ---------------------------------------------------------------------------
// The raw calls.

class RawReading : public Reading {
public:
    RawReading(const VwRtns &rtns, const DocumentInfo &info, RawListener &listener)
        : Reading(rtns), listener_(listener), info_(info)
    {
    }

private:
    // Where the calls go: the listener, or nowhere while a range's output
    // is shut.
    static RawListener &to(intptr_t u1)
    {
        RawReading *r = static_cast<RawReading *>(Reading::of(u1));
        return r->passing_ ? r->listener_ : r->nowhere_;
    }

    static int32_t so_char(int32_t ch, intptr_t u1, intptr_t)
    {
        Reading::of(u1)->note_content();
        Reading::of(u1)->note_holding();
        to(u1).so_char(ch);
        return 0;
    }
    static int32_t so_special_char(int32_t kind, int32_t code, intptr_t u1, intptr_t)
    {
        Reading::of(u1)->note_content();
        Reading::of(u1)->note_holding();
        to(u1).so_special_char(kind, code);
        return 0;
    }
    static int32_t so_char_attr(int32_t id, int32_t on, intptr_t u1, intptr_t)
    {
        to(u1).so_char_attr(id, on);
        return 0;
    }
    static int32_t so_char_height(int32_t height, intptr_t u1, intptr_t)
    {
        to(u1).so_char_height(height);
        return 0;
    }
    static int32_t so_para_align(int32_t align, intptr_t u1, intptr_t)
    {
        to(u1).so_para_align(align);
        return 0;
    }
    static int32_t so_para_indents(int32_t left, int32_t right, int32_t first, intptr_t u1, intptr_t)
    {
        to(u1).so_para_indents(left, right, first);
        return 0;
    }
    static int32_t so_tabs_begin(intptr_t u1, intptr_t)
    {
        to(u1).so_tabs_begin();
        return 0;
    }
    static int32_t so_tabs_end(intptr_t u1, intptr_t)
    {
        to(u1).so_tabs_end();
        return 0;
    }
    static int32_t so_tab_stop(const TabRecord *tab, intptr_t u1, intptr_t)
    {
        to(u1).so_tab_stop(*tab);
        return 0;
    }
    static int32_t so_para_margins(int32_t left, int32_t right, intptr_t u1, intptr_t)
    {
        to(u1).so_para_margins(left, right);
        return 0;
    }
    // A region's start or end belongs to what follows; a paragraph break
    // and the end of the text to the paragraph they end.
    static int32_t so_region(int32_t kind, int32_t value, intptr_t u1, intptr_t)
    {
        Reading *r = Reading::of(u1);
        if (r->end_paragraph_at(0))
            r->after_paragraph_end();
        r->note_region(kind);
        to(u1).so_region(kind, value);
        return 0;
    }
    static int32_t so_break(int32_t type, int32_t, intptr_t u1, intptr_t)
    {
        Reading *r = Reading::of(u1);
        const bool endsOwn = type == SO_BREAK_PARAGRAPH || type == SO_BREAK_END;
        if (endsOwn)
            to(u1).so_break(type);
        if (r->end_paragraph_at(type))
            r->after_paragraph_end();
        if (!endsOwn)
            to(u1).so_break(type);
        return r->note_break(type);
    }
    static int32_t so_section(int32_t section, intptr_t u1, intptr_t)
    {
        to(u1).so_section(section);
        return 0;
    }

    void begin() override { listener_.begin_document(info_); }
    void end() override
    {
        if (!ended_)
            end_paragraph_here(false, holding_); // the data ended
        listener_.end_document();
    }
    void install_routines() override
    {
        const VwRtns &t = rtns_;
        install<SoCharRtn>(t, SO_CHAR, so_char, proc_);
        install<SoSpecialCharRtn>(t, SO_SPECIALCHAR, so_special_char, proc_);
        install<SoCharAttrRtn>(t, SO_CHARATTR, so_char_attr, proc_);
        install<SoCharHeightRtn>(t, SO_CHARHEIGHT, so_char_height, proc_);
        install<SoParaAlignRtn>(t, SO_PARAALIGN, so_para_align, proc_);
        install<SoParaIndentsRtn>(t, SO_PARAINDENTS, so_para_indents, proc_);
        install<SoTabsRtn>(t, SO_TABSBEGIN, so_tabs_begin, proc_);
        install<SoTabsRtn>(t, SO_TABSEND, so_tabs_end, proc_);
        install<SoTabStopRtn>(t, SO_TABSTOP, so_tab_stop, proc_);
        install<SoParaMarginsRtn>(t, SO_PARAMARGINS, so_para_margins, proc_);
        install<SoRegionRtn>(t, SO_REGION, so_region, proc_);
        install<SoBreakRtn>(t, SO_BREAK, so_break, proc_);
        install<SoSectionRtn>(t, SO_SECTION, so_section, proc_);
    }
    void resume() override {}
    void pass_output(bool open) override { passing_ = open; }

    // Takes every call and sends nothing.
    class Nowhere : public RawListener {
        void so_char(int32_t) override {}
        void so_special_char(int32_t, int32_t) override {}
        void so_char_attr(int32_t, int32_t) override {}
        void so_char_height(int32_t) override {}
        void so_para_align(int32_t) override {}
        void so_para_indents(int32_t, int32_t, int32_t) override {}
        void so_tabs_begin() override {}
        void so_tab_stop(const TabRecord &) override {}
        void so_tabs_end() override {}
        void so_para_margins(int32_t, int32_t) override {}
        void so_region(int32_t, int32_t) override {}
        void so_break(int32_t) override {}
        void so_section(int32_t) override {}
    };
    Nowhere nowhere_;
    bool passing_ = true;

    RawListener &listener_;
    const DocumentInfo &info_;
};

// The walk of a DocumentScanner: only the breaks and the regions.
class ScanReading : public Reading {
public:
    using Reading::Reading;

private:
    void begin() override {}
    void end() override {}
    void install_routines() override { install_counting(true); }
    void resume() override {}
    void pass_output(bool) override {}
};

} // namespace

ReadSummary read_document(const VwRtns &rtns, BlockHandle *block, const Charset &charset,
                          const DocumentInfo &info, DocumentListener &listener, const ParagraphRange *range)
{
    EventReading reading(rtns, charset, info, listener);
    if (!range)
        reading.ungate(listener);
    return reading.run(block, range);
}

PageSummary read_page(const VwRtns &rtns, BlockHandle *block, const Charset &charset, const DocumentInfo &info,
                      DocumentListener &listener, const PageRequest &request)
{
    EventReading reading(rtns, charset, info, listener);
    return reading.run_page(block, request);
}

struct DocumentScanner::Walk {
    explicit Walk(const VwRtns &rtns) : reading(rtns) {}
    ScanReading reading;
    CharStream *stream = nullptr;
    Result result = Result::Ok;
    bool open = false;
    bool ended = false;
};

DocumentScanner::DocumentScanner(const VwRtns &rtns, BlockHandle *block) : walk_(new Walk(rtns))
{
    walk_->open = walk_->reading.start(block, walk_->stream, walk_->result);
}

DocumentScanner::~DocumentScanner()
{
    if (walk_->open)
        walk_->reading.close(walk_->stream);
}

Result DocumentScanner::result() const { return walk_->result; }

bool DocumentScanner::advance(long paragraphs, uint32_t bytes, PagePosition &next)
{
    if (!walk_->open || walk_->ended)
        return false;
    walk_->ended = !walk_->reading.scan_on(walk_->stream, paragraphs, bytes, next);
    return !walk_->ended;
}

ReadSummary trace_document(const VwRtns &rtns, BlockHandle *block, const DocumentInfo &info,
                           RawListener &listener, const ParagraphRange *range)
{
    RawReading reading(rtns, info, listener);
    return reading.run(block, range);
}

} // namespace enwhost
