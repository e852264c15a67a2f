// Writes a document longer than SIZE bytes as a sparse file: a paragraph,
// then skip records of zero bytes (each an empty paragraph; only their
// headers are written, the bodies are holes), then two paragraphs and the
// end of the text.  Every record comes from the document builder.
// Usage: make_large_document PATH SIZE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doc_builder.h"

using namespace enwtest;

namespace {

constexpr size_t HEADER_SIZE = 6;   // the builder's header, the first record right after it
constexpr size_t SKIP_BODY = 32000; // below the 32 KiB a skip length can hold
constexpr uint8_t SKIP_HIGH_BYTE = 8; // in a skip header: a high length byte follows the low one

// A builder's records without its document header.
Bytes records(const DocBuilder &d) { return Bytes(d.bytes().begin() + HEADER_SIZE, d.bytes().end()); }

bool put(FILE *f, const Bytes &b) { return std::fwrite(b.data(), 1, b.size(), f) == b.size(); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_large_document PATH SIZE\n");
        return 2;
    }
    const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
    FILE *f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    DocBuilder head;
    head.line(FLAGS_PARA_END, text("First"));
    bool ok = put(f, head.bytes());
    // A skip record's header is all of it but the body.
    DocBuilder skip;
    skip.skip(SKIP_HIGH_BYTE, Bytes(SKIP_BODY, 0));
    const Bytes skipRecord = records(skip);
    const Bytes skipHeader(skipRecord.begin(), skipRecord.end() - static_cast<long>(SKIP_BODY));
    unsigned long long at = head.size();
    while (ok && at < size) {
        ok = std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 && put(f, skipHeader);
        at += skipRecord.size();
    }
    DocBuilder tail;
    tail.line(FLAGS_PARA_END, text("Second")).line(FLAGS_PARA_END, text("Third")).end_of_text();
    ok = ok && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 && put(f, records(tail));
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
