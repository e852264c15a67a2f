// Writes the documents of the Python tests, all from the project's document
// builder: DIR/doc-NNN.enw, COUNT random documents of every line record
// form (every fifth one damaged: cut short or with bytes changed), and
// DIR/long.enw, some megabytes of plain paragraphs whose characters leave
// ASCII only near the end (PARAGRAPHS of them, 12000 unless given: about
// 3 MiB).
//
//   enw_py_documents DIR COUNT [PARAGRAPHS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "random_doc.h"

namespace {

constexpr int RECORDS = 60;       // line records of each document
constexpr int DAMAGED_EVERY = 5;  // every fifth document is damaged
constexpr uint32_t FIRST_SEED = 1400;
constexpr int LONG_PARAGRAPHS = 12000; // of four lines: about 3 MiB
constexpr uint8_t CP437_U_UMLAUT = 0x81;

using enwtest::operator+;

enwtest::Bytes long_document(int paragraphs)
{
    using enwtest::text;
    enwtest::DocBuilder d;
    const enwtest::Bytes line = text("The quick brown fox jumps over the lazy dog, and then over the fence. ");
    for (int i = 0; i < paragraphs; ++i)
        d.paragraph({line, line, line, text("Paragraph ") + text(std::to_string(i))});
    d.paragraph({text("M") + enwtest::Bytes{CP437_U_UMLAUT} + text("ller")});
    d.end_of_text();
    return d.bytes();
}

} // namespace

int main(int argc, char **argv)
{
    const int paragraphs = argc == 4 ? std::atoi(argv[3]) : LONG_PARAGRAPHS;
    if (argc < 3 || argc > 4 || std::atoi(argv[2]) <= 0 || paragraphs <= 0) {
        std::fprintf(stderr, "usage: enw_py_documents DIR COUNT [PARAGRAPHS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/doc-%03d.enw", i);
        const bool damaged = i % DAMAGED_EVERY == DAMAGED_EVERY - 1;
        const enwtest::Bytes doc = enwtest::random_document(FIRST_SEED + static_cast<uint32_t>(i), RECORDS, damaged);
        if (!enwtest::write_file(dir + name, doc)) {
            std::fprintf(stderr, "enw_py_documents: %s%s: cannot write\n", dir.c_str(), name);
            return 1;
        }
    }
    if (!enwtest::write_file(dir + "/long.enw", long_document(paragraphs))) {
        std::fprintf(stderr, "enw_py_documents: %s/long.enw: cannot write\n", dir.c_str());
        return 1;
    }
    return 0;
}
