// Each input is converted on a worker thread by a generator of its own into
// an unnamed temporary file, its part; the calling thread copies each part
// to the output as soon as it and every part before it are done, so the
// output holds the documents in input order while memory stays flat in the
// size of a document.  Only a window of parts is in flight at once: a slow
// first input does not let the rest pile up on disk.
//
// One generator on the calling thread frames the output (begin_output and
// end_output, written straight into it); each part's generator writes only
// its document.  What a document's opening writes depends on its place
// among the documents written (the first has no separator before it), and
// an input refused or not found takes no place: so a part, before it
// begins its document, waits until every part before it has begun its
// document or ended without one, which each does at once on identifying
// its input.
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

using namespace enwhost;

namespace {

// Parts converted ahead of the one being copied, beyond one per thread.
constexpr size_t PARTS_AHEAD = 4;

struct Part {
    int fd = -1;
    InputResult result;
    bool begun = false;   // the document was begun
    bool settled = false; // begun, or ended without a document
    bool done = false;
};

// What the parts know of one another: how many of the first ones have
// settled, and how many of those begun a document.
struct Settling {
    std::mutex lock;
    std::condition_variable changed;
    size_t settledFirst = 0;
    size_t begunAmongThem = 0;

    // Part `i` of `parts` has settled.
    void settle(std::vector<Part> &parts, size_t i, bool begun)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            parts[i].begun = begun;
            parts[i].settled = true;
            while (settledFirst < parts.size() && parts[settledFirst].settled)
                begunAmongThem += parts[settledFirst++].begun;
        }
        changed.notify_all();
    }
    // The documents begun before part `i`, once all of them have settled.
    size_t begun_before(size_t i)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return settledFirst >= i; });
        return begunAmongThem;
    }
};

// Gives a part's document its place among the documents written.
class PlacedDocument : public RelayListener {
public:
    PlacedDocument(DocumentListener &inner, std::vector<Part> &parts, size_t i, Settling &settling)
        : RelayListener(inner), parts_(parts), i_(i), settling_(settling)
    {
    }
    void begin_document(const DocumentInfo &info) override
    {
        DocumentInfo placed = info;
        placed.index = settling_.begun_before(i_);
        settling_.settle(parts_, i_, true);
        inner_.begin_document(placed);
    }

private:
    std::vector<Part> &parts_;
    size_t i_;
    Settling &settling_;
};

void convert_part(const Options &o, const Conversion &c, std::vector<Part> &parts, size_t index, Settling &settling)
{
    Part &part = parts[index];
    const std::string &name = o.inputs[index];
    const DocumentInfo info{base_name(name), index, o.inputs.size()};
    part.fd = temporary_file();
    if (part.fd < 0) {
        part.result.failed = true;
        part.result.errors.push_back(std::string("temporary file: ") + std::strerror(errno));
        settling.settle(parts, index, false);
        return;
    }
    Writer out(part.fd);
    if (o.format->raw) {
        std::unique_ptr<RawListener> trace = make_trace(out);
        part.result = convert_one(c, name, nullptr, trace.get(), info);
    } else {
        FormatOptions options = o.formatOptions;
        options.helperThreads = 0; // this thread is one of the -j N
        std::unique_ptr<DocumentListener> generator = make_generator(*o.format, out, *c.charset, options);
        PlacedDocument placed(*generator, parts, index, settling);
        part.result = convert_one(c, name, &placed, nullptr, info);
    }
    if (!part.settled)
        settling.settle(parts, index, false);
    if (!out.flush()) {
        part.result.failed = true;
        part.result.errors.push_back(out.write_errno() ? "temporary file: " + out.error() : out.error());
    }
}

} // namespace

void convert_in_order(const Options &o, const Conversion &c, Writer &out, bool &failed, bool &warned)
{
    const size_t count = o.inputs.size();
    std::vector<Part> parts(count);
    Settling settling;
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
            convert_part(o, c, parts, i, settling);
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

    std::unique_ptr<DocumentListener> framing;
    if (!o.format->raw)
        framing = make_generator(*o.format, out, *c.charset, o.formatOptions);
    if (framing)
        framing->begin_output(OutputInfo{count});

    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> hold(lock);
            nextPartDone.wait(hold, [&] { return parts[i].done; });
        }
        Part &part = parts[i];
        const std::string &name = o.inputs[i];
        complain_of(name, part.result);
        failed = failed || part.result.failed;
        warned = warned || !part.result.warnings.empty();
        if (const int error = part.fd >= 0 ? out.put_file(part.fd) : 0) {
            complain(shown_name(name), std::string("temporary file: ") + std::strerror(error));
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
}

} // namespace enwconv
