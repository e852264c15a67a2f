// The viewer's host, compiled to WebAssembly and run in a worker: the
// filter reached through its entry table (VwGetRtns), a block handle over
// the File the reader opened, and the event layer and the generators of
// enwconv.  The worker's script (worker.js) calls the routines below; the
// file's bytes come from it a slice at a time, read with FileReaderSync
// where the filter asks for them, so no page needs the file read whole.
//
// A page is a number of paragraphs (40 unless the page asks otherwise), or
// fewer where they take more than PAGE_BYTES of the file, so that no page
// costs more to show than a small document does.  A scanner walks the
// document once, as far as the pages asked for, and saves the position
// where each starts; a page is then a seek to its position and a reading
// of its own paragraphs, wherever it lies.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charset.h"
#include "conversion.h"
#include "document_reader.h"
#include "formats.h"
#include "identify.h"
#include "writer.h"

// The worker's side: up to `count` bytes of the file from offset `at` into
// `buffer`; the number copied (0 past the end), or -1 when the file cannot
// be read.
EM_JS(int, enw_read_file, (double at, uint8_t *buffer, int count), {
    var bytes = Module.readFile(at, count);
    if (!bytes)
        return -1;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});
// Output of a conversion, a block at a time.
EM_JS(void, enw_output, (const char *bytes, size_t count), {
    Module.output(HEAPU8.slice(bytes, bytes + count));
});
// A paragraph (from 1) where the text looked for is.
EM_JS(void, enw_found, (double paragraph), { Module.found(paragraph); });

namespace {

using namespace enwhost;

constexpr uint32_t AHEAD_SIZE = 1u << 16; // bytes read from the file at a time
constexpr long DEFAULT_PAGE_SIZE = 40;    // paragraphs on a page, at most
constexpr uint32_t PAGE_BYTES = 1u << 16; // a page ends at the first break this far into it
constexpr size_t MAX_HITS = 10000;

// The block handle over the File: the filter's reads of 2048 bytes are
// served from a window of AHEAD_SIZE bytes read ahead, and its moves back
// into that window cost nothing.
struct FileHandle {
    BlockHandle head; // routine slots; must stay the first member
    uint32_t size = 0;
    uint32_t pos = 0;
    bool failed = false; // a read of the file failed
    uint32_t aheadAt = 0, aheadLen = 0;
    uint8_t ahead[AHEAD_SIZE];

    explicit FileHandle(uint32_t fileSize) : size(fileSize)
    {
        std::memset(&head, 0, sizeof head);
        head.close = [](BlockHandle *) -> int32_t { return 0; };
        head.read = read;
        head.seek = seek;
        head.tell = tell;
        head.open = [](BlockHandle **out, int32_t, const void *, int32_t) -> int32_t {
            *out = VW_BLOCK_FAILED; // a viewer has one file
            return -1;
        };
    }
    BlockHandle *handle() { return &head; }
    static FileHandle &of(BlockHandle *h) { return *reinterpret_cast<FileHandle *>(h); }

    static int32_t read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
    {
        FileHandle &f = of(h);
        uint32_t done = 0;
        while (done < wanted && f.pos < f.size) {
            if (f.pos < f.aheadAt || f.pos >= f.aheadAt + f.aheadLen) {
                const int n = enw_read_file(f.pos, f.ahead, static_cast<int>(std::min(AHEAD_SIZE, f.size - f.pos)));
                if (n <= 0) {
                    f.failed = f.failed || n < 0; // kept: the file is not read again
                    break;
                }
                f.aheadAt = f.pos;
                f.aheadLen = static_cast<uint32_t>(n);
            }
            const uint32_t n = std::min(wanted - done, f.aheadAt + f.aheadLen - f.pos);
            std::memcpy(static_cast<uint8_t *>(buffer) + done, f.ahead + (f.pos - f.aheadAt), n);
            done += n;
            f.pos += n;
        }
        *got = done;
        return f.failed ? -1 : 0;
    }
    static int32_t seek(BlockHandle *h, int32_t kind, int32_t position)
    {
        FileHandle &f = of(h);
        const int64_t to = kind == VW_SEEK_END ? int64_t{f.size} + position : static_cast<uint32_t>(position);
        if (to < 0)
            return -1;
        f.pos = static_cast<uint32_t>(std::min<int64_t>(to, UINT32_MAX));
        return 0;
    }
    static int32_t tell(BlockHandle *h, uint32_t *position)
    {
        *position = of(h).pos;
        return 0;
    }
};

int sink_output(void *, const char *bytes, size_t count)
{
    enw_output(bytes, count);
    return 0;
}

// The HTML of one page: the generator's page, of which the worker shows the
// <article>.
int sink_string(void *context, const char *bytes, size_t count)
{
    static_cast<std::string *>(context)->append(bytes, count);
    return 0;
}

// Each paragraph's text, looked through for the text wanted, without regard
// to the case of ASCII letters.  A long paragraph is looked through as it
// comes, keeping only as much of it as a match may start in.
class Finder : public DocumentListener {
public:
    explicit Finder(std::string wanted) : wanted_(fold(std::move(wanted))) {}
    size_t hits = 0;

    bool wants_layout() const override { return false; }
    void text(std::string_view utf8, size_t, Attrs) override { add(utf8); }
    void tab(const TabEvent &, Attrs) override { add("\t"); }
    void end_paragraph(ParagraphEnd) override
    {
        ++number_;
        if ((found_ || contains()) && hits < MAX_HITS) {
            ++hits;
            enw_found(static_cast<double>(number_));
        }
        found_ = false;
        kept_.clear();
    }

private:
    static constexpr size_t KEPT_CAP = 1u << 16;

    void add(std::string_view text)
    {
        if (found_)
            return;
        kept_.append(text.data(), text.size());
        if (kept_.size() < KEPT_CAP)
            return;
        found_ = contains();
        kept_.erase(0, kept_.size() - std::min(kept_.size(), wanted_.size()));
    }
    bool contains() const { return fold(kept_).find(wanted_) != std::string::npos; }
    static std::string fold(std::string s)
    {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    std::string wanted_, kept_;
    bool found_ = false; // the paragraph so far holds it
    long number_ = 0;
};

// Counts paragraphs, and asks for no layout.
struct Counter : DocumentListener {
    long paragraphs = 0;
    bool wants_layout() const override { return false; }
    void end_paragraph(ParagraphEnd) override { ++paragraphs; }
};

class Viewer {
public:
    Viewer(uint32_t size, std::unique_ptr<Charset> charset, std::string name)
        : file_(new FileHandle(size)), scanned_(new FileHandle(size)), charset_(std::move(charset)),
          info_{std::move(name), 0, 1}
    {
        VwGetRtns(&rtns_, VW_RTNS_COUNT);
        scanner_.reset(new DocumentScanner(rtns_, scanned_->handle()));
    }

    // The look at the start that enwconv takes (LOOK_SIZE bytes): empty
    // when it takes the file for a document, else why not.
    std::string refusal()
    {
        Identification id = identify_block(file_->handle(), file_->size, LOOK_SIZE);
        return id.verdict == Verdict::NotDocument ? refusal_message(id.reasons) : std::string();
    }

    // What enwconv's conversion of the whole file says: the verdict, then
    // each warning, then the look's reasons that no warning says already,
    // one a line; or, for a file it refuses, "not a document" and why.
    std::string check()
    {
        ConversionRequest request;
        request.rtns = &rtns_;
        request.charset = charset_.get();
        Counter paragraphs;
        ConversionOutcome o =
            convert_input(request, file_->handle(), file_->size, nullptr, &paragraphs, nullptr, info_);
        if (o.failed())
            return std::string(verdict_name(Verdict::NotDocument)) + "\n" + o.error;
        std::string lines = verdict_name(o.verdict);
        for (const ConversionWarning &w : o.warnings)
            lines += "\nwarning: " + w.text;
        for (const std::string &r : o.identification.reasons) {
            const bool warned = std::any_of(o.warnings.begin(), o.warnings.end(), [&](const ConversionWarning &w) {
                return w.text.find(r) != std::string::npos;
            });
            if (!warned)
                lines += "\n" + r;
        }
        return lines;
    }

    // Page `page` (from 0) as HTML.  False when the document is refused or
    // ends before the page; last_page() then tells the last one.
    bool show(long page)
    {
        html_.clear();
        if (scanner_->result() != Result::Ok || !reach(page))
            return false;
        const bool more = reach(page + 1);
        const long count = more ? starts_[page + 1].paragraph - starts_[page].paragraph : 0;
        Writer out(sink_string, &html_);
        std::unique_ptr<DocumentListener> html = make_generator(*find_format("html"), out, *charset_, FormatOptions());
        html->begin_output(OutputInfo{});
        PageRequest request{page == 0 ? nullptr : &starts_[page], count};
        PageSummary s = read_page(rtns_, file_->handle(), *charset_, info_, *html, request);
        html->end_output();
        out.flush();
        if (s.result != Result::Ok)
            return false;
        // Past the last break of a document nothing may follow: that page
        // is no page, and the one before is the last.
        if (page > 0 && paragraphs_in(html_) == 0) {
            lastPage_ = page - 1;
            return false;
        }
        if (lastPage_ < 0 && (!more || next_is_empty(page + 1)))
            lastPage_ = page;
        shown_ = page;
        return true;
    }

    // The page that holds paragraph `paragraph` (from 1), or the last.
    long page_of(long paragraph)
    {
        while (starts_.back().paragraph < paragraph && reach(static_cast<long>(starts_.size()))) {
        }
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), paragraph - 1,
                                            [](long p, const PagePosition &s) { return p < s.paragraph; });
        return static_cast<long>(after - starts_.begin()) - 1;
    }

    // The whole document as `format`, sent to the worker a block at a time.
    bool convert(const std::string &format)
    {
        const FormatInfo *f = find_format(format);
        Writer out(sink_output, nullptr);
        std::unique_ptr<DocumentListener> generator;
        if (f)
            generator = make_generator(*f, out, *charset_, FormatOptions());
        if (!generator)
            return false;
        generator->begin_output(OutputInfo{});
        ReadSummary s = read_document(rtns_, file_->handle(), *charset_, info_, *generator, nullptr);
        generator->end_output();
        return out.flush() && !out.failed() && s.result == Result::Ok;
    }

    size_t find(const std::string &wanted)
    {
        Finder finder(wanted);
        read_document(rtns_, file_->handle(), *charset_, info_, finder, nullptr);
        return finder.hits;
    }

    const std::string &html() const { return html_; }
    long first_paragraph() const { return starts_[shown_].paragraph + 1; }
    long last_page() const { return lastPage_; }
    void set_page_size(long n) { pageSize_ = std::max(1L, n); }
    // A read of the file failed (it was moved or changed since it was
    // chosen): what was shown or made since may be cut short.
    bool unreadable() const { return file_->failed || scanned_->failed; }

private:
    // The start of page `page` saved, the scanner reading on as far as
    // needed; false when the text ends before it.
    bool reach(long page)
    {
        while (static_cast<long>(starts_.size()) <= page) {
            PagePosition next;
            if (!scanner_->advance(pageSize_, PAGE_BYTES, next)) {
                if (lastPage_ < 0)
                    lastPage_ = static_cast<long>(starts_.size()) - 1;
                return false;
            }
            starts_.push_back(std::move(next));
        }
        return true;
    }

    // Whether page `page`, whose start is saved, holds no paragraph: read
    // as far as its first.
    bool next_is_empty(long page)
    {
        Counter counter;
        PageSummary s = read_page(rtns_, file_->handle(), *charset_, info_, counter, PageRequest{&starts_[page], 1});
        return counter.paragraphs == 0 && s.ended;
    }

    // The HTML generator ends each paragraph with "</p>"; text holds no "<".
    static long paragraphs_in(const std::string &html)
    {
        long n = 0;
        for (size_t at = html.find("</p>"); at != std::string::npos; at = html.find("</p>", at + 1))
            ++n;
        return n;
    }

    VwRtns rtns_{};
    std::unique_ptr<FileHandle> file_;    // read by the pages, the conversions and finding
    std::unique_ptr<FileHandle> scanned_; // read by the scanner alone
    std::unique_ptr<Charset> charset_;
    DocumentInfo info_;
    std::unique_ptr<DocumentScanner> scanner_;
    long pageSize_ = DEFAULT_PAGE_SIZE;
    std::vector<PagePosition> starts_ = std::vector<PagePosition>(1); // [0], the start, unused
    long lastPage_ = -1;
    long shown_ = 0;
    std::string html_;
};

std::unique_ptr<Viewer> viewer;
std::string message;    // why the last open failed
std::string verdict;    // the last check, as lines of text

} // namespace

extern "C" {

// Opens a file of `size` bytes (up to 4 GiB) named `name` with the code
// page `codePage`: 0, 1 when it is not a document, 2 for an unknown code
// page or a file too large (viewer_message says which).
EMSCRIPTEN_KEEPALIVE int viewer_open(double size, const char *name, const char *codePage, int pageSize)
{
    viewer.reset();
    message.clear();
    if (size > static_cast<double>(UINT32_MAX)) {
        message = "larger than 4 GiB, beyond what a document's positions address";
        return 2;
    }
    std::unique_ptr<Charset> charset = Charset::open(codePage, message);
    if (!charset)
        return 2;
    viewer.reset(new Viewer(static_cast<uint32_t>(size), std::move(charset), name));
    viewer->set_page_size(pageSize);
    message = viewer->refusal();
    if (message.empty() && !viewer->show(0))
        message = refusal_message({});
    if (!message.empty()) {
        viewer.reset();
        return 1;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char *viewer_message() { return message.c_str(); }
// 1 once a read of the file has failed.
EMSCRIPTEN_KEEPALIVE int viewer_unreadable() { return viewer && viewer->unreadable() ? 1 : 0; }

// Page `page` (from 0): 1 shown, 0 past the end.
EMSCRIPTEN_KEEPALIVE int viewer_show(int page) { return viewer && viewer->show(page) ? 1 : 0; }
// The page (from 0) that holds paragraph `paragraph` (from 1), or the last.
EMSCRIPTEN_KEEPALIVE int viewer_page_of(double paragraph)
{
    return viewer ? static_cast<int>(viewer->page_of(static_cast<long>(paragraph))) : 0;
}
EMSCRIPTEN_KEEPALIVE const char *viewer_html() { return viewer ? viewer->html().c_str() : ""; }
EMSCRIPTEN_KEEPALIVE double viewer_first_paragraph() { return viewer ? viewer->first_paragraph() : 0; }
// The last page (from 0), or -1 while the end has not been reached.
EMSCRIPTEN_KEEPALIVE double viewer_last_page() { return viewer ? viewer->last_page() : -1; }

// The verdict, then each warning and each reason, one a line.
EMSCRIPTEN_KEEPALIVE const char *viewer_check()
{
    verdict = viewer ? viewer->check() : std::string();
    return verdict.c_str();
}

// The document as `format`, through Module.output: 1, or 0 when it fails.
EMSCRIPTEN_KEEPALIVE int viewer_convert(const char *format) { return viewer && viewer->convert(format) ? 1 : 0; }

// The paragraphs holding `wanted`, through Module.found; their number.
EMSCRIPTEN_KEEPALIVE int viewer_find(const char *wanted)
{
    return viewer && *wanted ? static_cast<int>(viewer->find(wanted)) : 0;
}

} // extern "C"
