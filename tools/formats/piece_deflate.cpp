#include "piece_deflate.h"

#include <zlib.h>

#include <cstring>
#include <new>

#ifdef ENW_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace enwhost {

void DeflatedBytes::reserve(size_t n)
{
    if (n <= capacity)
        return;
    std::unique_ptr<char[]> larger(new char[n]);
    if (size != 0)
        std::memcpy(larger.get(), bytes.get(), size);
    bytes = std::move(larger);
    capacity = n;
}

namespace {

// zlib's deflate at level 1, a stream kept and reset for each piece.
class ZlibDeflater final : public PieceDeflater {
public:
    ZlibDeflater() { ready_ = deflateInit2(&z_, LEVEL, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~ZlibDeflater() override
    {
        if (ready_)
            deflateEnd(&z_);
    }
    ZlibDeflater(const ZlibDeflater &) = delete;
    ZlibDeflater &operator=(const ZlibDeflater &) = delete;

    bool ready() const { return ready_; }

    const char *deflate_piece(const char *in, size_t dictionary, size_t size, bool last, DeflatedBytes &out) override
    {
        out.size = 0;
        if (deflateReset(&z_) != Z_OK)
            return "deflate: out of memory";
        if (dictionary != 0 && deflateSetDictionary(&z_, reinterpret_cast<const Bytef *>(in - dictionary),
                                                    static_cast<uInt>(dictionary)) != Z_OK)
            return "deflate: the dictionary was refused";
        out.reserve(deflateBound(&z_, static_cast<uLong>(size)) + SYNC_FLUSH_ROOM);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
        z_.avail_in = static_cast<uInt>(size);
        z_.next_out = reinterpret_cast<Bytef *>(out.bytes.get());
        z_.avail_out = static_cast<uInt>(out.capacity);
        const int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool complete = last ? result == Z_STREAM_END : result == Z_OK && z_.avail_in == 0 && z_.avail_out != 0;
        if (!complete)
            return "deflate: failed";
        out.size = out.capacity - z_.avail_out;
        return nullptr;
    }

private:
    static constexpr int LEVEL = 1;                // the fastest deflate
    static constexpr int RAW_WINDOW_BITS = -15;    // a window of 2^15 bytes, no zlib header
    static constexpr int MEMORY_LEVEL = 8;         // zlib's default
    // Room beyond deflateBound() for what a sync flush adds: an empty
    // stored block (up to 3 bits to the byte, and four bytes of length).
    static constexpr size_t SYNC_FLUSH_ROOM = 16;

    z_stream z_{};
    bool ready_ = false;
};

#ifdef ENW_HAVE_ISAL
// igzip at level 1, a stream kept and reset for each piece, with the level's
// buffer of its own.
class IgzipDeflater final : public PieceDeflater {
public:
    IgzipDeflater() : levelBuffer_(new (std::nothrow) uint8_t[LEVEL_BUFFER])
    {
        isal_deflate_init(&z_);
        z_.level = LEVEL;
        z_.level_buf = levelBuffer_.get();
        z_.level_buf_size = LEVEL_BUFFER;
        z_.gzip_flag = IGZIP_DEFLATE;
    }

    bool ready() const { return levelBuffer_ != nullptr; }

    const char *deflate_piece(const char *in, size_t dictionary, size_t size, bool last, DeflatedBytes &out) override
    {
        out.size = 0;
        isal_deflate_reset(&z_);
        z_.end_of_stream = last ? 1 : 0;
        z_.flush = last ? NO_FLUSH : SYNC_FLUSH;
        if (dictionary != 0 &&
            isal_deflate_set_dict(&z_, reinterpret_cast<uint8_t *>(const_cast<char *>(in - dictionary)),
                                  static_cast<uint32_t>(dictionary)) != COMP_OK)
            return "deflate: the dictionary was refused";
        z_.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(in));
        z_.avail_in = static_cast<uint32_t>(size);
        out.reserve(size + size / INCOMPRESSIBLE_GROWTH + FRAMING_ROOM);
        // The deflate data may outgrow the room given (bytes that do not
        // compress): igzip stops where the room ends and goes on in more.
        for (;;) {
            z_.next_out = reinterpret_cast<uint8_t *>(out.bytes.get() + out.size);
            z_.avail_out = static_cast<uint32_t>(out.capacity - out.size);
            if (isal_deflate(&z_) != COMP_OK)
                return "deflate: failed";
            out.size = out.capacity - z_.avail_out;
            const bool complete =
                last ? z_.internal_state.state == ZSTATE_END : z_.avail_in == 0 && z_.avail_out != 0;
            if (complete)
                return nullptr;
            out.reserve(2 * out.capacity);
        }
    }

private:
    static constexpr uint32_t LEVEL = 1; // the fastest that finds matches and builds codes for each block
    // Room for 16 Ki symbols of a block before its codes are built: a
    // quarter of igzip's default, 0.2 MB less for each deflater, for
    // packages 0.1% larger and no more instructions.
    static constexpr uint32_t LEVEL_BUFFER = ISAL_DEF_LVL1_SMALL;
    // A first guess at the room a piece takes: its size and a sixteenth, and
    // the block headers and the flush.
    static constexpr size_t INCOMPRESSIBLE_GROWTH = 16;
    static constexpr size_t FRAMING_ROOM = 4 * ISAL_DEF_MAX_HDR_SIZE;

    std::unique_ptr<uint8_t[]> levelBuffer_;
    isal_zstream z_{};
};
#endif

} // namespace

std::unique_ptr<PieceDeflater> PieceDeflater::make(DeflaterKind kind)
{
#ifdef ENW_HAVE_ISAL
    if (kind == DeflaterKind::Igzip) {
        std::unique_ptr<IgzipDeflater> d(new IgzipDeflater());
        return d->ready() ? std::move(d) : nullptr;
    }
#else
    if (kind == DeflaterKind::Igzip)
        return nullptr;
#endif
    std::unique_ptr<ZlibDeflater> d(new ZlibDeflater());
    return d->ready() ? std::move(d) : nullptr;
}

bool PieceDeflater::has_igzip()
{
#ifdef ENW_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

DeflaterKind PieceDeflater::best() { return has_igzip() ? DeflaterKind::Igzip : DeflaterKind::Zlib; }

uint32_t piece_crc(const char *bytes, size_t size)
{
#ifdef ENW_HAVE_ISAL
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char *>(bytes), size);
#else
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef *>(bytes), size));
#endif
}

uint32_t crc_combine(uint32_t first, uint32_t second, size_t secondSize)
{
    return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

} // namespace enwhost
