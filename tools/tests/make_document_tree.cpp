// Writes a tree of random documents from the document builder for the
// batch test and benchmark: COUNT documents spread over a few folders,
// every seventh damaged (cut short or with bytes changed); or, given
// RECORDS, COUNT whole documents of about that many line records each.
// Usage: make_document_tree DIR COUNT [RECORDS]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "random_doc.h"

namespace {

constexpr int DAMAGED_EVERY = 7;
constexpr int MAX_RECORDS = 60;
const char *const FOLDERS[] = {"", "letters/", "letters/1989/", "reports/"};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_document_tree DIR COUNT [RECORDS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const int records = argc == 4 ? std::atoi(argv[3]) : 0;
    for (const char *folder : FOLDERS)
        ::mkdir((dir + "/" + folder).c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const uint32_t seed = static_cast<uint32_t>(i + 1);
        const enwtest::Bytes doc =
            records ? enwtest::random_document(seed, records)
                    : enwtest::random_document(seed, static_cast<int>(seed % MAX_RECORDS),
                                               i % DAMAGED_EVERY == DAMAGED_EVERY - 1);
        char name[32];
        std::snprintf(name, sizeof name, "doc-%03d.enw", i);
        const std::string path = dir + "/" + FOLDERS[i % 4] + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(doc.data(), 1, doc.size(), f) != doc.size() || std::fclose(f) != 0)
            return 1;
    }
    return 0;
}
