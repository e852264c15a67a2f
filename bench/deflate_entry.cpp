// One zip entry's deflate alone, as odt and docx deflate their streamed
// parts: a file's bytes written into a deflated entry of a package on the
// calling thread (as at -j 1), the package counted and dropped, PASSES
// times (5 by default).  Prints the bytes, the package's size, and the
// fastest and the median milliseconds a pass.  Given an entry unzipped from
// a package (unzip -p out.docx word/document.xml > FILE), it tells the
// deflate's part of a conversion from the generator's and the reading's.
// Usage: enw_deflate_entry FILE [PASSES]
// Exit status 0; 1 if FILE cannot be read or the package fails; 2 for a
// wrong usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zip_package.h"

using namespace enwhost;

namespace {

// The bytes a Writer sends out, counted and dropped.
int count_bytes(void *context, const char *, size_t count)
{
    *static_cast<size_t *>(context) += count;
    return 0;
}

// The blocks an entry's bytes go in as: a generator puts about a block at
// a time.
constexpr size_t BLOCK = Writer::CAPACITY;
constexpr unsigned DEFAULT_PASSES = 5;

// One pass: the package of the one entry, its size in `size`; its error or
// empty.  A function of its own for callgrind's --toggle-collect.
[[gnu::noinline]] std::string deflate_entry(const std::string &bytes, size_t &size)
{
    size = 0;
    Writer out(count_bytes, &size);
    std::string error;
    {
        ZipPackage zip(out, 0);
        Writer &entry = zip.begin_entry("entry");
        for (size_t at = 0; at < bytes.size(); at += BLOCK)
            entry.put(bytes.data() + at, std::min(BLOCK, bytes.size() - at));
        zip.end_entry();
        zip.finish();
        error = zip.error();
    }
    out.flush();
    return error;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: enw_deflate_entry FILE [PASSES]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    if (!in || !in.seekg(0) || !in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "enw_deflate_entry: %s: cannot be read\n", argv[1]);
        return 1;
    }
    const unsigned passes = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : DEFAULT_PASSES;
    std::vector<double> ms;
    size_t packageSize = 0;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        const std::string error = deflate_entry(bytes, packageSize);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!error.empty()) {
            std::fprintf(stderr, "enw_deflate_entry: %s\n", error.c_str());
            return 1;
        }
    }
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    std::printf("%zu bytes, package %zu bytes, fastest %.3f ms, median %.3f ms a pass\n", bytes.size(), packageSize,
                ms.front(), ms[ms.size() / 2]);
    return 0;
}
