// Each input is converted on a worker thread by a generator of its own into
// an unnamed temporary file, its part; the calling thread copies each part
// to the output as soon as it and every part before it are done, so the
// output holds the documents in input order while memory stays flat in the
// size of a document.  Only a window of parts is in flight at once: a slow
// first input does not let the rest pile up on disk.
//
// What a document's opening writes depends on whether a document was begun
// before it in the same output (the text's form-feed line, Markdown's rule,
// JSON's comma, the HTML head).  A worker cannot know that, so its
// generator is made to follow a document: it is taken through an opening
// and a close with the output discarded, and the bytes its begin_document
// then writes are counted.  The calling thread keeps one generator for
// what frames all the documents: begin_output, end_output, and the
// opening of the first document begun, which it writes in place of that
// part's own.
#include "ordered_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common.h"
#include "file_block.h"
#include "formats.h"

namespace enwconv {

namespace {

// Parts converted ahead of the one being copied, beyond one per thread.
constexpr size_t PARTS_AHEAD = 4;
constexpr size_t COPY_BLOCK = 1 << 16;

struct Part {
    int fd = -1;
    InputResult result;
    bool begun = false;    // the generator was given begin_document
    uint64_t opening = 0;  // the bytes that begin_document wrote, at the part's start
    bool done = false;
};

// Where a writer's blocks go: the part's file, or nowhere while muted.
struct PartSink {
    int fd;
    bool muted = true;
    static int write_to(void *context, const char *bytes, size_t count)
    {
        auto *s = static_cast<PartSink *>(context);
        return s->muted ? 0 : write_all(s->fd, bytes, count);
    }
};

// The same for the framing generator: into the output's writer.
struct FrameSink {
    Writer *out;
    bool muted = false;
    static int write_to(void *context, const char *bytes, size_t count)
    {
        auto *s = static_cast<FrameSink *>(context);
        if (!s->muted)
            s->out->put(bytes, count);
        return 0;
    }
};

// Passes every event on to `inner`, noting the bytes the opening wrote.
class OpeningWatch : public DocumentListener {
public:
    OpeningWatch(DocumentListener &inner, Writer &out, Part &part) : inner_(inner), out_(out), part_(part) {}

    void begin_document(const DocumentInfo &info) override
    {
        const unsigned long long before = out_.count();
        inner_.begin_document(info);
        part_.begun = true;
        part_.opening = out_.count() - before;
    }
    void end_document() override { inner_.end_document(); }
    void begin_paragraph(const ParagraphLayout &l) override { inner_.begin_paragraph(l); }
    void end_paragraph(ParagraphEnd why) override { inner_.end_paragraph(why); }
    void text(std::string_view utf8, size_t columns, Attrs attrs) override { inner_.text(utf8, columns, attrs); }
    void tab(const TabEvent &tab, Attrs attrs) override { inner_.tab(tab, attrs); }
    void mark(Attrs attrs) override { inner_.mark(attrs); }
    void begin_region(int32_t kind) override { inner_.begin_region(kind); }
    void end_region() override { inner_.end_region(); }
    void end_of_text() override { inner_.end_of_text(); }
    bool wants_layout() const override { return inner_.wants_layout(); }

private:
    DocumentListener &inner_;
    Writer &out_;
    Part &part_;
};

void convert_part(const Options &o, const Conversion &c, size_t index, Part &part)
{
    const std::string &name = o.inputs[index];
    const DocumentInfo info{base_name(name), index, o.inputs.size()};
    part.fd = temporary_file();
    if (part.fd < 0) {
        part.result.failed = true;
        part.result.errors.push_back(std::string("temporary file: ") + std::strerror(errno));
        return;
    }
    PartSink sink{part.fd};
    Writer out(PartSink::write_to, &sink);
    if (o.format->raw) {
        sink.muted = false;
        std::unique_ptr<RawListener> trace = make_trace(out);
        part.result = convert_one(c, name, nullptr, trace.get(), info);
    } else {
        std::unique_ptr<DocumentListener> generator = make_generator(*o.format, out, *c.charset, o.formatOptions);
        // Made to follow a document, its output discarded.
        generator->begin_output();
        generator->begin_document(DocumentInfo{"", 0, info.count});
        generator->end_document();
        out.flush();
        sink.muted = false;
        OpeningWatch watch(*generator, out, part);
        part.result = convert_one(c, name, &watch, nullptr, info);
    }
    if (!out.flush()) {
        part.result.failed = true;
        part.result.errors.push_back(std::string("temporary file: ") + std::strerror(out.error()));
    }
}

// The part's bytes from `from` on into `out`; false with errno on a read error.
bool copy_part(const Part &part, uint64_t from, Writer &out, char *buffer)
{
    for (off_t at = static_cast<off_t>(from);;) {
        ssize_t n = ::pread(part.fd, buffer, COPY_BLOCK, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.put(buffer, static_cast<size_t>(n));
        at += n;
    }
}

} // namespace

void convert_in_order(const Options &o, const Conversion &c, Writer &out, bool &failed, bool &warned)
{
    const size_t count = o.inputs.size();
    std::vector<Part> parts(count);
    // The workers wait for the window to move, the calling thread for the
    // part it copies next: each is woken only by what it waits for, since
    // with small inputs a wake of every thread at every part costs more
    // than the conversions.
    std::mutex lock;
    std::condition_variable windowMoved, nextPartDone;
    size_t next = 0, copied = 0;
    const size_t threads = std::min<size_t>(o.jobs, count);
    const size_t window = threads + PARTS_AHEAD;

    auto worker = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> hold(lock);
                windowMoved.wait(hold, [&] { return next >= count || next < copied + window; });
                if (next >= count)
                    return;
                i = next++;
            }
            convert_part(o, c, i, parts[i]);
            bool awaited;
            {
                std::lock_guard<std::mutex> hold(lock);
                parts[i].done = true;
                awaited = i == copied;
            }
            if (awaited)
                nextPartDone.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back(worker);

    FrameSink frameSink{&out};
    Writer frame(FrameSink::write_to, &frameSink);
    std::unique_ptr<DocumentListener> framing;
    if (!o.format->raw)
        framing = make_generator(*o.format, frame, *c.charset, o.formatOptions);
    if (framing)
        framing->begin_output();
    frame.flush();

    std::unique_ptr<char[]> buffer(new char[COPY_BLOCK]);
    bool anyBegun = false;
    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> hold(lock);
            nextPartDone.wait(hold, [&] { return parts[i].done; });
        }
        Part &part = parts[i];
        const std::string &name = o.inputs[i];
        for (const std::string &e : part.result.errors)
            complain(shown_name(name), e);
        for (const std::string &w : part.result.warnings)
            complain(shown_name(name), w);
        failed = failed || part.result.failed;
        warned = warned || !part.result.warnings.empty();
        uint64_t from = 0;
        if (framing && part.begun && !anyBegun) {
            // The first document begun: its opening as the first one writes it.
            framing->begin_document(DocumentInfo{base_name(name), i, count});
            frame.flush();
            frameSink.muted = true;
            framing->end_document();
            frame.flush();
            frameSink.muted = false;
            from = part.opening;
        }
        anyBegun = anyBegun || part.begun;
        if (part.fd >= 0 && !copy_part(part, from, out, buffer.get())) {
            complain(shown_name(name), std::string("temporary file: ") + std::strerror(errno));
            failed = true;
        }
        if (part.fd >= 0)
            ::close(part.fd);
        part.fd = -1;
        {
            std::lock_guard<std::mutex> hold(lock);
            copied = i + 1;
        }
        windowMoved.notify_one(); // one more part may be taken
    }
    // Workers that waited while the last parts were taken may still wait.
    windowMoved.notify_all();
    for (std::thread &t : pool)
        t.join();
    if (framing)
        framing->end_output();
    frame.flush();
}

} // namespace enwconv
