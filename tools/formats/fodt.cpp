// --to fodt: flat OpenDocument, one XML file written in one pass.  Its
// styles must come before the body, but they are known only once the body
// has been read, so the body's events are noted for their styles as they
// come and the body is kept in a temporary file (unlinked at once, so
// nothing is left behind), then copied out after the styles: memory stays
// flat.
//
// Unless the caller asks for no thread (a caller that keeps every core
// busy), a thread of the generator's own writes the body's XML into the
// file from the events, which reach it through a short queue
// (MAX_QUEUED blocks), while the converting thread reads the document.
// Without one the file holds the events themselves (a few bytes each, where
// their XML is several times longer on text dense with attributes) and the
// XML is written from them after the styles.  Without a temporary file, or
// when writing or reading it back fails, the output fails.
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "markup.h"
#include "odf_text.h"
#include "file_block.h"
#include "formats.h"
#include "utf8.h"

namespace enwhost {

namespace {

// A body event in the temporary file: one byte, its kind in the low bits
// and its attributes' combination (attr_combination) in the others; then
// a paragraph's style (a size_t), a region's kind (an int32_t), or a run
// of text's length (7 bits a byte, the last byte below 0x80) and its
// bytes.
enum EventKind : unsigned char { PARAGRAPH, PARAGRAPH_END, TEXT, TAB, MARK, REGION, REGION_END };
constexpr unsigned KIND_BITS = 3;
constexpr unsigned char KIND_MASK = (1u << KIND_BITS) - 1;
static_assert(KIND_BITS + odf_detail::ATTR_COUNT <= 8, "an event's kind and attributes fill one byte");
constexpr unsigned char LENGTH_MORE = 0x80; // another byte of the length follows
constexpr unsigned LENGTH_BITS = 7;
constexpr unsigned SIZE_BITS = sizeof(size_t) * 8;

// WebAssembly built without threads has none to start, and there a thread
// that fails to start ends the program in place of throwing.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool CAN_START_THREADS = false;
#else
constexpr bool CAN_START_THREADS = true;
#endif

// Turns the events' bytes, in pieces of any length, back into the body's
// calls on `body`, which writes into `out`.  An event cut by the end of a
// piece is held until the rest comes, so what is held grows only to the
// longest run of text.
class EventReader {
public:
    EventReader(OdfText &body, Writer &out) : body_(body), out_(out) {}

    static int sink(void *context, const char *bytes, size_t count)
    {
        static_cast<EventReader *>(context)->feed(bytes, count);
        return 0;
    }
    void feed(const char *bytes, size_t count)
    {
        held_.insert(held_.end(), bytes, bytes + count);
        const size_t used = write_events(held_.data(), held_.size());
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // Whether every event was whole: none cut short at the end, and no
    // byte that an event never starts with.
    bool whole() const { return held_.empty() && !bad_; }

private:
    // An event's operand of `sizeof value` bytes at `next` in the `n` at
    // `p`, moving `next` past it; false if they do not hold it yet.
    template <typename T> static bool take(const char *p, size_t n, size_t &next, T &value)
    {
        if (n - next < sizeof value)
            return false;
        std::memcpy(&value, p + next, sizeof value);
        next += sizeof value;
        return true;
    }
    // Writes the whole events at the start of `p`; returns the bytes they
    // took.
    size_t write_events(const char *p, size_t n)
    {
        size_t at = 0;
        while (at < n) {
            const unsigned char byte = static_cast<unsigned char>(p[at]);
            const Attrs attrs = combination_attrs(byte >> KIND_BITS);
            size_t next = at + 1;
            switch (static_cast<EventKind>(byte & KIND_MASK)) {
            case PARAGRAPH: {
                size_t style;
                if (!take(p, n, next, style))
                    return at;
                body_.begin_styled_paragraph(out_, style);
                break;
            }
            case PARAGRAPH_END:
                body_.end_paragraph(out_);
                break;
            case TEXT: {
                size_t length = 0;
                unsigned shift = 0;
                bool more = true;
                while (more && next < n && shift < SIZE_BITS) {
                    const unsigned char b = static_cast<unsigned char>(p[next++]);
                    length |= static_cast<size_t>(b & (LENGTH_MORE - 1)) << shift;
                    shift += LENGTH_BITS;
                    more = b & LENGTH_MORE;
                }
                if (more && shift >= SIZE_BITS)
                    return spoilt(n);
                if (more || n - next < length)
                    return at;
                body_.text(out_, std::string_view(p + next, length), attrs);
                next += length;
                break;
            }
            case TAB:
                body_.tab(out_, attrs);
                break;
            case MARK:
                body_.mark(out_, attrs);
                break;
            case REGION: {
                int32_t kind;
                if (!take(p, n, next, kind))
                    return at;
                body_.begin_region(out_, kind);
                break;
            }
            case REGION_END:
                body_.end_region(out_);
                break;
            default:
                return spoilt(n);
            }
            at = next;
        }
        return at;
    }
    size_t spoilt(size_t n)
    {
        bad_ = true;
        return n;
    }

    OdfText &body_;
    Writer &out_;
    std::vector<char> held_;
    bool bad_ = false;
};

class FodtGenerator : public OdfTextGenerator {
public:
    FodtGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : OdfTextGenerator(charset, options), out_(out), written_(charset.raw(), options.page)
    {
    }
    ~FodtGenerator() override
    {
        finish();
        if (fd_ >= 0)
            ::close(fd_);
    }

    void begin_paragraph(const ParagraphLayout &layout) override
    {
        const size_t style = body_.note_paragraph(layout);
        put_event(PARAGRAPH, 0);
        bodyOut_->put(reinterpret_cast<const char *>(&style), sizeof style);
    }
    void end_paragraph(ParagraphEnd) override { put_event(PARAGRAPH_END, 0); }
    // The most frequent event, written in place: its byte, its length and
    // its bytes; a long run's bytes after them.
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        const size_t n = utf8.size();
        const size_t inPlace = n < TEXT_IN_PLACE ? n : 0;
        char *const start = bodyOut_->room(TEXT_HEAD_MOST + inPlace + word_scan::WORD);
        char *at = start;
        *at++ = event_byte(TEXT, body_.note_attrs(attrs));
        size_t length = n;
        for (; length >= LENGTH_MORE; length >>= LENGTH_BITS)
            *at++ = static_cast<char>(LENGTH_MORE | (length & (LENGTH_MORE - 1)));
        *at++ = static_cast<char>(length);
        copy_bytes(at, utf8.data(), inPlace);
        bodyOut_->commit(static_cast<size_t>(at + inPlace - start));
        if (inPlace < n)
            bodyOut_->put(utf8);
    }
    void tab(const TabEvent &, Attrs attrs) override
    {
        put_event(TAB, body_.note_attrs(attrs));
    }
    void mark(Attrs attrs) override
    {
        body_.note_mark();
        put_event(MARK, body_.note_attrs(attrs));
    }
    void begin_region(int32_t kind) override
    {
        body_.note_region(kind);
        put_event(REGION, 0);
        bodyOut_->put(reinterpret_cast<const char *>(&kind), sizeof kind);
    }
    void end_region() override
    {
        body_.note_region_end();
        put_event(REGION_END, 0);
    }

private:
    // A text event's byte and its length's bytes, at most; a run of text
    // shorter than TEXT_IN_PLACE goes in place after them a word at a time,
    // a longer one is copied whole.
    static constexpr size_t TEXT_HEAD_MOST = 1 + (SIZE_BITS + LENGTH_BITS - 1) / LENGTH_BITS;
    static constexpr size_t TEXT_IN_PLACE = 16;

    // `n` bytes from `p` to `at`, which has room for word_scan::WORD bytes
    // past them: a word at a time, the last word ending where they end,
    // fewer than a word as one word of them.
    static void copy_bytes(char *at, const char *p, size_t n)
    {
        using word_scan::WORD;
        if (n < WORD) {
            if (n > 0)
                word_scan::store(at, word_scan::load_short(p, n, 0));
            return;
        }
        for (size_t i = 0; i + WORD < n; i += WORD)
            std::memcpy(at + i, p + i, WORD);
        std::memcpy(at + n - WORD, p + n - WORD, WORD);
    }

    static constexpr size_t MAX_QUEUED = 8;
    static constexpr size_t MAX_SPARE = MAX_QUEUED + 2; // blocks kept for reuse

    static char event_byte(EventKind kind, unsigned combination)
    {
        return static_cast<char>(kind | combination << KIND_BITS);
    }
    void put_event(EventKind kind, unsigned combination) { bodyOut_->put(event_byte(kind, combination)); }

    void start() override
    {
        if (bodyOut_)
            return;
        fd_ = temporary_file();
        if (fd_ < 0)
            out_.fail(std::string("no temporary file for the body: ") + std::strerror(errno));
        else if (options_.helperThreads > 0)
            threaded_ = start_worker();
        // Without a file the events still have somewhere to go, to be
        // dropped.
        if (threaded_)
            spool_.reset(new Writer(&FodtGenerator::queue_block, this));
        else
            spool_.reset(fd_ >= 0 ? new Writer(fd_) : new Writer(discard, nullptr));
        bodyOut_ = spool_.get();
    }

    static int discard(void *, const char *, size_t) { return 0; }

    bool start_worker()
    {
        if (!CAN_START_THREADS)
            return false;
        try {
            worker_ = std::thread(&FodtGenerator::work, this);
            return true;
        } catch (const std::system_error &) {
            return false;
        }
    }

    // A block of events, from the converting thread to the worker's queue.
    static int queue_block(void *context, const char *bytes, size_t count)
    {
        FodtGenerator &g = *static_cast<FodtGenerator *>(context);
        std::string block;
        {
            std::lock_guard<std::mutex> hold(g.lock_);
            if (!g.spare_.empty()) {
                block = std::move(g.spare_.back());
                g.spare_.pop_back();
            }
        }
        block.assign(bytes, count);
        std::unique_lock<std::mutex> hold(g.lock_);
        g.changed_.wait(hold, [&] { return g.blocks_.size() < MAX_QUEUED; });
        g.blocks_.push_back(std::move(block));
        g.changed_.notify_all();
        return 0;
    }

    // The worker: the events of each block, as the body's XML, into the
    // temporary file.
    void work()
    {
        std::unique_ptr<Writer> xml(new Writer(fd_));
        EventReader events(written_, *xml);
        for (;;) {
            std::string block;
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [&] { return !blocks_.empty() || closed_; });
                if (blocks_.empty())
                    break;
                block = std::move(blocks_.front());
                blocks_.pop_front();
                changed_.notify_all();
            }
            events.feed(block.data(), block.size());
            block.clear();
            std::lock_guard<std::mutex> hold(lock_);
            if (spare_.size() < MAX_SPARE)
                spare_.push_back(std::move(block));
        }
        written_.close_all(*xml);
        const bool whole = events.whole();
        const bool flushed = xml->flush();
        std::lock_guard<std::mutex> hold(lock_);
        workerError_ = !flushed ? (xml->write_errno() ? xml->write_errno() : EIO) : whole ? 0 : EIO;
    }

    void head(Writer &out, const OdfText &styles)
    {
        out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document");
        out.put(ODF_NAMESPACES);
        out.put(std::string(" office:version=\"") + ODF_VERSION + "\" office:mimetype=\"" + ODF_TEXT_MEDIA_TYPE +
                "\">\n<office:meta>");
        OdfText::write_meta(out, title_);
        out.put("</office:meta>\n");
        styles.write_styles(out);
        out.put("<office:body>\n<office:text>\n");
    }

    void failed(int error) { out_.fail(std::string("temporary file: ") + std::strerror(error)); }

    void finish() override
    {
        if (!bodyOut_ || finished_)
            return;
        finished_ = true;
        if (threaded_) {
            spool_->flush(); // the last block to the worker
            {
                std::lock_guard<std::mutex> hold(lock_);
                closed_ = true;
                changed_.notify_all();
            }
            worker_.join();
            head(out_, body_);
            if (workerError_)
                failed(workerError_);
            else if (const int error = out_.put_file(fd_))
                failed(error);
        } else {
            head(out_, body_);
            if (fd_ >= 0)
                write_events();
            // Closes what the events left open, or what a failed read of
            // them did: the XML is whole either way.
            written_.close_all(out_);
        }
        out_.put("</office:text>\n</office:body>\n</office:document>\n");
    }

    // The body from the events in the temporary file, without a thread.
    void write_events()
    {
        if (!spool_->flush())
            return failed(spool_->write_errno());
        EventReader events(written_, out_);
        std::unique_ptr<Writer> feed(new Writer(&EventReader::sink, &events));
        const int error = feed->put_file(fd_);
        feed->flush();
        if (error)
            failed(error);
        else if (!events.whole())
            failed(EIO);
    }

    Writer &out_;
    OdfText written_; // the body as written; body_ notes the styles
    int fd_ = -1;
    std::unique_ptr<Writer> spool_; // the events, into the file or to the worker
    bool finished_ = false;

    bool threaded_ = false;
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> blocks_;
    std::vector<std::string> spare_; // blocks the worker has handed back
    bool closed_ = false;            // no more blocks
    int workerError_ = 0;            // the errno that failed the body, or 0
};

} // namespace

std::unique_ptr<DocumentListener> make_fodt(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new FodtGenerator(out, charset, options));
}

} // namespace enwhost
