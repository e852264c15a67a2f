// --to fodt: flat OpenDocument, one XML file written in one pass.  Its
// styles must come before the body, but they are known only once the body
// has been read, so the body's events are noted for their styles as they
// come and kept in a temporary file (unlinked at once, so nothing is left
// behind), then written out as the body after the styles: memory stays
// flat.  The file holds the events, not their XML, which is several times
// longer on text dense with attributes.  Without a temporary file, or when
// writing or reading it back fails, the output fails.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "markup.h"
#include "odf_text.h"
#include "file_block.h"
#include "formats.h"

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

// The temporary file read back from its start, a block at a time; an event
// that runs past a block's end is moved to the front and the rest read
// after it, so the buffer grows only to the longest run of text.
class EventFile {
public:
    explicit EventFile(int fd) : fd_(fd), buf_(BLOCK) {}

    // Makes `n` bytes available at data(); false at the end of the file,
    // or when a read fails (error() says why).
    bool have(size_t n)
    {
        if (end_ - begin_ >= n)
            return true;
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        if (buf_.size() < n)
            buf_.resize(n);
        while (end_ < n) {
            const ssize_t got = ::pread(fd_, buf_.data() + end_, buf_.size() - end_, at_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error_ = errno;
            if (got <= 0)
                return false;
            end_ += static_cast<size_t>(got);
            at_ += got;
        }
        return true;
    }
    const char *data() const { return buf_.data() + begin_; }
    void skip(size_t n) { begin_ += n; }
    // The errno of a failed read, or 0.
    int error() const { return error_; }

private:
    static constexpr size_t BLOCK = 1 << 16;
    int fd_;
    off_t at_ = 0;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0;
    int error_ = 0;
};

class FodtGenerator : public OdfTextGenerator {
public:
    FodtGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : OdfTextGenerator(charset, options), out_(out)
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
    void text(std::string_view utf8, size_t, Attrs attrs) override
    {
        put_event(TEXT, body_.note_attrs(attrs));
        size_t n = utf8.size();
        for (; n >= LENGTH_MORE; n >>= LENGTH_BITS)
            bodyOut_->put(static_cast<char>(LENGTH_MORE | (n & (LENGTH_MORE - 1))));
        bodyOut_->put(static_cast<char>(n));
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
        // Without one the events still have somewhere to go, to be dropped.
        spool_.reset(fd_ >= 0 ? new Writer(fd_) : new Writer(discard, nullptr));
        bodyOut_ = spool_.get();
    }

    static int discard(void *, const char *, size_t) { return 0; }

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

    void finish() override
    {
        if (!bodyOut_ || finished_)
            return;
        finished_ = true;
        head(out_, body_);
        if (fd_ >= 0)
            write_body();
        // Closes what the events left open, or what a failed read of them
        // did: the XML is whole either way.
        body_.close_all(out_);
        out_.put("</office:text>\n</office:body>\n</office:document>\n");
    }

    // The body: the events of the temporary file, written in turn.
    void write_body()
    {
        auto failed = [&](int error) { out_.fail(std::string("temporary file: ") + std::strerror(error)); };
        if (!spool_->flush())
            return failed(spool_->write_errno());
        EventFile events(fd_);
        while (events.have(1)) {
            const unsigned char byte = static_cast<unsigned char>(*events.data());
            events.skip(1);
            const Attrs attrs = combination_attrs(byte >> KIND_BITS);
            switch (static_cast<EventKind>(byte & KIND_MASK)) {
            case PARAGRAPH: {
                size_t style;
                if (!events.have(sizeof style))
                    break;
                std::memcpy(&style, events.data(), sizeof style);
                events.skip(sizeof style);
                body_.begin_styled_paragraph(out_, style);
                continue;
            }
            case PARAGRAPH_END:
                body_.end_paragraph(out_);
                continue;
            case TEXT: {
                size_t n = 0;
                unsigned shift = 0;
                bool more = true;
                while (more && shift < SIZE_BITS && events.have(1)) {
                    const unsigned char b = static_cast<unsigned char>(*events.data());
                    events.skip(1);
                    n |= static_cast<size_t>(b & (LENGTH_MORE - 1)) << shift;
                    shift += LENGTH_BITS;
                    more = b & LENGTH_MORE;
                }
                if (more || !events.have(n))
                    break;
                body_.text(out_, std::string_view(events.data(), n), attrs);
                events.skip(n);
                continue;
            }
            case TAB:
                body_.tab(out_, attrs);
                continue;
            case MARK:
                body_.mark(out_, attrs);
                continue;
            case REGION: {
                int32_t kind;
                if (!events.have(sizeof kind))
                    break;
                std::memcpy(&kind, events.data(), sizeof kind);
                events.skip(sizeof kind);
                body_.begin_region(out_, kind);
                continue;
            }
            case REGION_END:
                body_.end_region(out_);
                continue;
            }
            // Cut short, or a byte this file never holds.
            return failed(events.error() ? events.error() : EIO);
        }
        if (events.error())
            failed(events.error());
    }

    Writer &out_;
    int fd_ = -1;
    std::unique_ptr<Writer> spool_;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<DocumentListener> make_fodt(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new FodtGenerator(out, charset, options));
}

} // namespace enwhost
