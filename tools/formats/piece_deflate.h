// The deflater of a zip package's pieces: raw deflate at the fastest level,
// one piece at a time, each primed with the bytes before it and ended on a
// byte boundary (a sync flush), the entry's last with the final block; and
// the CRC-32 of a piece, combined in order into the entry's.
//
// Two deflaters do it: ISA-L's igzip, several times faster than zlib, where
// the build found it, and zlib's, which every build has.  A build with
// igzip deflates with it unless asked for zlib; the two make different
// deflate data of the same entries.  zlib's are the same bytes every time.
// igzip's (level 1, ISA-L 2.30 as Debian 12 has it) are not always: about
// one piece in a few thousand gets other block codes in another process,
// with the process's memory laid out elsewhere (none with the layout
// fixed, setarch -R); every such piece inflates to the same bytes.
#ifndef ENWFORMATS_PIECE_DEFLATE_H
#define ENWFORMATS_PIECE_DEFLATE_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace enwhost {

enum class DeflaterKind {
    Zlib,
    Igzip, // only where has_igzip()
};

// A piece's deflate data, in memory kept from piece to piece.
struct DeflatedBytes {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;

    // At least `n` bytes of room, the bytes so far kept.
    void reserve(size_t n);
};

class PieceDeflater {
public:
    virtual ~PieceDeflater() = default;

    // A deflater of the kind, or null if its memory cannot be had.
    static std::unique_ptr<PieceDeflater> make(DeflaterKind kind);
    // Whether this build has igzip, and the kind a package uses unless told.
    static bool has_igzip();
    static DeflaterKind best();

    // Deflates `size` bytes at `in`, primed by the `dictionary` bytes just
    // before them, into `out` (made larger as it needs); ended by a sync
    // flush, or by the final block if `last`.  Null, or what failed.
    virtual const char *deflate_piece(const char *in, size_t dictionary, size_t size, bool last,
                                      DeflatedBytes &out) = 0;
};

// The CRC-32 of zip (and gzip) of `size` bytes; and of two runs of bytes
// joined, from the CRC of each and the second's size (a piece's).
uint32_t piece_crc(const char *bytes, size_t size);
uint32_t crc_combine(uint32_t first, uint32_t second, size_t secondSize);

} // namespace enwhost

#endif
