// A zip package written as a stream into a Writer (which may be a pipe:
// nothing is sought back).  Each entry is either stored (given whole, its
// size known) or deflated and streamed: an entry's Writer drains into the
// package as it fills, so no entry is ever held whole.  The framing is
// ZipContainer's; a package holds the same entries each time and wherever
// it is made, and with zlib it is the same bytes (see piece_deflate.h for
// igzip's).
//
// A deflated entry is cut into pieces of PIECE bytes of its input, each
// deflated at the fastest level on its own (raw deflate, primed with the last
// DICTIONARY bytes of the piece before, so that matches still reach back
// across the cut) and ended on a byte boundary by a sync flush, the entry's
// last piece by the final block.  The pieces joined are one deflate
// stream; their CRC-32s are combined in order.  The cuts depend on nothing
// but the entry's bytes, so the package is the same however many threads
// deflate it.  The deflater is PieceDeflater's: igzip where the
// build has it, else zlib.
//
// Deflating costs more than making the XML, so unless the caller asks for
// no thread (a caller that already keeps every core busy) the pieces go to
// a few threads of the package's own, started once an entry passes its
// first piece, while the caller fills the next; the caller writes the
// deflated pieces to `out` in order as they are done.  At most one piece a
// thread and SPARE_SLOTS more are in flight, so memory stays flat.
// Without a thread (none asked for, or none could be started) each piece is
// deflated in the caller's thread as it fills.
#ifndef ENWFORMATS_ZIP_PACKAGE_H
#define ENWFORMATS_ZIP_PACKAGE_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "piece_deflate.h"
#include "writer.h"
#include "zip_container.h"

namespace enwhost {

class ZipPackage {
public:
    // `threads`: deflate on at most so many threads of the package's own
    // (and no more than MAX_THREADS, or than the cores but one); none (0):
    // on the caller's.  `deflater`: the kind that deflates the pieces.
    explicit ZipPackage(Writer &out, unsigned threads)
        : ZipPackage(out, threads, ZipLimits(), PieceDeflater::best()) {}
    ZipPackage(Writer &out, unsigned threads, ZipLimits limits, DeflaterKind deflater);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // An entry stored uncompressed, with its bytes.
    void add_stored(const char *name, std::string_view bytes);
    // Starts a deflated entry; write its bytes into the Writer returned,
    // which stays valid until end_entry().
    Writer &begin_entry(const char *name);
    void end_entry();
    // Writes the central directory and stops the threads.  Also done by the
    // destructor.
    void finish();

    // The first failure of the package (deflating, or writing `out`), or
    // empty.
    std::string error();

    // The bytes of input in each piece but an entry's last.
    static constexpr size_t PIECE = size_t{256} << 10;
    // Threads for deflating: a few, and one core left for the caller.
    static constexpr unsigned MAX_THREADS = 4;

private:
    // How much of the piece before primes each piece.  Deflate's window
    // reaches back 32 KiB, but priming with half of it makes packages
    // within a few bytes a megabyte of the same size, where a full window
    // costs 8% more instructions in a whole conversion to docx of a text
    // dense with attributes.
    static constexpr size_t DICTIONARY = size_t{16} << 10;
    // Pieces in flight beyond one a thread: the one being filled, and one
    // deflated waiting to be written.
    static constexpr size_t SPARE_SLOTS = 2;

    struct Piece;

    static char *refill_entry(void *context, size_t count, int &error);
    Piece &slot(uint64_t n);
    char *fill(size_t count);
    void copy_in(const char *bytes, size_t count);
    void submit(bool last);
    void start_threads();
    void work(PieceDeflater &deflater);
    void write_done(bool all);
    void fail(std::string what);
    bool has_failed();
    void check_output();
    void stop_threads();

    Writer &out_;
    ZipContainer container_;
    std::unique_ptr<Writer> entry_;
    // The block the entry's Writer fills where the piece has no room left
    // for a whole one (once in a piece), and whether it is filling it.
    std::unique_ptr<char[]> staging_;
    bool staged_ = false;
    unsigned threadsAllowed_;
    DeflaterKind deflaterKind_;
    bool triedThreads_ = false;
    bool finished_ = false;

    // The entry being deflated: its CRC and size so far, of the pieces
    // written out.
    uint32_t crc_ = 0;
    uint64_t size_ = 0;

    // Piece n (from 0, counted over the whole package) is slots_[n %
    // slots_.size()]; the caller fills piece `filled_`, the threads deflate
    // from `taken_` on, and the caller writes from `written_` on.
    std::vector<std::unique_ptr<Piece>> slots_;
    std::unique_ptr<PieceDeflater> callersDeflater_;
    std::vector<std::unique_ptr<PieceDeflater>> deflaters_;
    std::vector<std::thread> threads_;
    uint64_t filled_ = 0;
    uint64_t taken_ = 0;
    uint64_t written_ = 0;
    bool stopping_ = false;

    std::mutex lock_;
    std::condition_variable work_; // a piece to deflate, or stopping
    std::condition_variable done_; // a piece deflated
    bool failed_ = false;
    std::string error_;
};

} // namespace enwhost

#endif
