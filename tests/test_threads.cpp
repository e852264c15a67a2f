// Several documents at once, each with its own record and stream: read
// interleaved on one thread, or each on a thread of its own, every document
// gives exactly the calls it gives when read alone.  The tsan build runs
// this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "random_doc.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

constexpr int DOCS = 8;

// One paragraph per read call, with a position taken at every break; after
// the end, a return to every third position, each read one call further.
struct Reader {
    explicit Reader(Bytes doc) : s(std::move(doc)) { s.rec.breakAnswer = [](int) { return 1; }; }

    // Makes one step; false once the document is done.
    bool step()
    {
        switch (phase) {
        case OPEN:
            if (s.open() != 0) {
                s.rec.record("refused");
                return false;
            }
            phase = READ;
            return true;
        case READ: {
            Calls got = s.read();
            if (!got.empty() && got.back() == "SoBreak 2 0")
                phase = RETURN;
            else
                saves.push_back(s.tell());
            return true;
        }
        case RETURN:
            if (next >= saves.size())
                return false;
            s.seek(saves[next]);
            s.read();
            next += 3;
            return true;
        }
        return false;
    }

    Calls run_alone()
    {
        while (step()) {
        }
        return s.rec.calls;
    }

    enum { OPEN, READ, RETURN } phase = OPEN;
    Session s;
    std::vector<SaveData> saves;
    size_t next = 0;
};

std::vector<Bytes> documents()
{
    std::vector<Bytes> docs;
    for (uint32_t i = 0; i < DOCS; ++i)
        docs.push_back(random_document(100 + i, 30 + static_cast<int>(i) * 7));
    return docs;
}

std::vector<Calls> alone(const std::vector<Bytes> &docs)
{
    std::vector<Calls> traces;
    for (const Bytes &d : docs)
        traces.push_back(Reader(d).run_alone());
    return traces;
}

} // namespace

TEST(Threads, InterleavedOnOneThreadEachReadsAsAlone)
{
    const std::vector<Bytes> docs = documents();
    const std::vector<Calls> want = alone(docs);

    std::vector<std::unique_ptr<Reader>> readers;
    for (const Bytes &d : docs)
        readers.push_back(std::make_unique<Reader>(d));
    // Round robin, one step of each document in turn, then in another order.
    bool busy = true;
    for (int round = 0; busy; ++round) {
        busy = false;
        for (int i = 0; i < DOCS; ++i) {
            int k = round % 2 ? DOCS - 1 - i : (i * 3) % DOCS;
            busy |= readers[static_cast<size_t>(k)]->step();
        }
    }
    for (int i = 0; i < DOCS; ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        EXPECT_EQ(join(readers[static_cast<size_t>(i)]->s.rec.calls), join(want[static_cast<size_t>(i)]));
        EXPECT_EQ(readers[static_cast<size_t>(i)]->s.rec.userMismatches, 0);
    }
}

TEST(Threads, OneThreadEachReadsAsAlone)
{
    const std::vector<Bytes> docs = documents();
    const std::vector<Calls> want = alone(docs);

    // Each thread owns its records; the documents start together.
    for (int repeat = 0; repeat < 3; ++repeat) {
        std::vector<Calls> got(DOCS);
        std::vector<std::thread> threads;
        for (int i = 0; i < DOCS; ++i)
            threads.emplace_back([&, i] { got[static_cast<size_t>(i)] = Reader(docs[static_cast<size_t>(i)]).run_alone(); });
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < DOCS; ++i) {
            SCOPED_TRACE("document " + std::to_string(i));
            EXPECT_EQ(join(got[static_cast<size_t>(i)]), join(want[static_cast<size_t>(i)]));
        }
    }
}

// One document per thread, and on each thread several documents
// interleaved: both ways at once.
TEST(Threads, InterleavedOnSeveralThreads)
{
    const std::vector<Bytes> docs = documents();
    const std::vector<Calls> want = alone(docs);
    std::vector<Calls> got(DOCS);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<Reader>> mine;
            for (int i = t; i < DOCS; i += 2)
                mine.push_back(std::make_unique<Reader>(docs[static_cast<size_t>(i)]));
            bool busy = true;
            while (busy) {
                busy = false;
                for (auto &r : mine)
                    busy |= r->step();
            }
            for (size_t j = 0; j < mine.size(); ++j)
                got[static_cast<size_t>(t) + 2 * j] = mine[j]->s.rec.calls;
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < DOCS; ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        EXPECT_EQ(join(got[static_cast<size_t>(i)]), join(want[static_cast<size_t>(i)]));
    }
}
