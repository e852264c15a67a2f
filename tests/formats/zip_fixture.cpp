// Writes a zip package of the given files with the package writer of odt
// and docx, so that the zip tests can read it back with readers of their
// own.  An entry's bytes go into its Writer in pieces of uneven sizes, as
// a generator's do.
// Usage: enw_zip_fixture [OPTION...] [stored:]NAME=FILE...
//   --threads           deflate on the package's own threads
//   --deflater KIND     deflate with zlib or igzip (default: the build's best)
//   --zip64-from N      a value from N on takes its ZIP64 form (and an
//                       entry count from N as well)
//   --fail-after N      the output fails (no space left) after N bytes
//   --piece-size        prints the bytes of a piece and exits
//   --deflaters         prints the deflaters of the build, one a line, and exits
// The package goes to standard output; exit status 1, with the package's
// error on standard error, if it failed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zip_package.h"

using namespace enwhost;

namespace {

struct Output {
    size_t failAfter = SIZE_MAX;
    size_t written = 0;
};

int write_out(void *context, const char *bytes, size_t count)
{
    Output &o = *static_cast<Output *>(context);
    if (count > o.failAfter - o.written)
        return ENOSPC;
    o.written += count;
    return ::write(STDOUT_FILENO, bytes, count) == static_cast<ssize_t>(count) ? 0 : EIO;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts of 1, 7, 4000, 70000 bytes and again, so that the entry's Writer
// drains at every offset into a piece; the file is read a block at a time,
// so that an entry may be larger than memory.
bool put_unevenly(Writer &w, const std::string &path)
{
    static const size_t SIZES[] = {1, 7, 4000, 70000};
    constexpr size_t BLOCK = size_t{1} << 20;
    std::ifstream in(path, std::ios::binary);
    std::string block(BLOCK, '\0');
    size_t i = 0;
    while (in) {
        in.read(&block[0], static_cast<std::streamsize>(block.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        for (size_t at = 0; at < got; ++i) {
            const size_t n = std::min(SIZES[i % 4], got - at);
            w.put(block.data() + at, n);
            at += n;
        }
    }
    return in.eof();
}

} // namespace

int main(int argc, char **argv)
{
    bool threads = false;
    DeflaterKind deflater = PieceDeflater::best();
    ZipLimits limits;
    Output output;
    std::vector<std::string> entries;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads") {
            threads = true;
        } else if (a == "--zip64-from" && i + 1 < argc) {
            limits.field32 = limits.entries16 = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--fail-after" && i + 1 < argc) {
            output.failAfter = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--deflater" && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind == "zlib") {
                deflater = DeflaterKind::Zlib;
            } else if (kind == "igzip" && PieceDeflater::has_igzip()) {
                deflater = DeflaterKind::Igzip;
            } else {
                std::fprintf(stderr, "enw_zip_fixture: %s: no such deflater in this build\n", kind.c_str());
                return 2;
            }
        } else if (a == "--deflaters") {
            std::printf("%s", PieceDeflater::has_igzip() ? "zlib\nigzip\n" : "zlib\n");
            return 0;
        } else if (a == "--piece-size") {
            std::printf("%zu\n", ZipPackage::PIECE);
            return 0;
        } else {
            entries.push_back(a);
        }
    }
    Writer out(write_out, &output);
    std::string error;
    {
        ZipPackage zip(out, threads ? ZipPackage::MAX_THREADS : 0, limits, deflater);
        for (const std::string &e : entries) {
            const std::string_view STORED = "stored:";
            const bool stored = e.compare(0, STORED.size(), STORED) == 0;
            const std::string argument = stored ? e.substr(STORED.size()) : e;
            const size_t eq = argument.find('=');
            const std::string name = argument.substr(0, eq);
            const std::string path = argument.substr(eq + 1);
            if (stored) {
                zip.add_stored(name.c_str(), read_file(path));
            } else {
                if (!put_unevenly(zip.begin_entry(name.c_str()), path)) {
                    std::fprintf(stderr, "enw_zip_fixture: %s: cannot be read\n", path.c_str());
                    return 2;
                }
                zip.end_entry();
            }
        }
        zip.finish();
        error = zip.error();
    }
    out.flush();
    if (error.empty() && out.failed())
        error = out.error();
    if (!error.empty()) {
        std::fprintf(stderr, "enw_zip_fixture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
