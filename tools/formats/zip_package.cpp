#include "zip_package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace enwhost {

struct ZipPackage::Piece {
    // DICTIONARY bytes of room for the dictionary, then the piece's bytes.
    std::unique_ptr<char[]> in{new char[DICTIONARY + PIECE]};
    size_t dictionary = 0; // bytes of it, just before the piece's bytes
    size_t size = 0;
    bool last = false;
    // Once deflated: the deflate data, the CRC-32 of the piece's bytes,
    // and what failed if deflating did.
    DeflatedBytes out;
    uint32_t crc = 0;
    const char *error = nullptr;
    bool done = false; // under the package's lock

    char *bytes() { return in.get() + DICTIONARY; }

    void deflate(PieceDeflater &deflater)
    {
        crc = piece_crc(bytes(), size);
        error = deflater.deflate_piece(bytes(), dictionary, size, last, out);
    }
};

ZipPackage::ZipPackage(Writer &out, unsigned threads, ZipLimits limits, DeflaterKind deflater)
    : out_(out), container_(out, limits), threadsAllowed_(threads), deflaterKind_(deflater)
{
    slots_.resize(1);
    callersDeflater_ = PieceDeflater::make(deflaterKind_);
    if (!callersDeflater_)
        fail("deflate: out of memory");
}

ZipPackage::~ZipPackage() { finish(); }

void ZipPackage::fail(std::string what)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (failed_)
        return;
    failed_ = true;
    error_ = std::move(what);
}

// The output's failure, once it has one, is the package's.
void ZipPackage::check_output()
{
    if (out_.failed())
        fail(out_.error());
}

bool ZipPackage::has_failed()
{
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

std::string ZipPackage::error()
{
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

void ZipPackage::add_stored(const char *name, std::string_view bytes)
{
    if (has_failed())
        return;
    container_.add_stored(name, bytes);
    check_output();
}

Writer &ZipPackage::begin_entry(const char *name)
{
    if (!has_failed()) {
        container_.begin_streamed(name);
        check_output();
    }
    crc_ = 0;
    size_ = 0;
    Piece &first = slot(filled_);
    first.dictionary = 0;
    first.size = 0;
    staged_ = false;
    entry_.reset(new Writer(&ZipPackage::refill_entry, this, first.bytes()));
    return *entry_;
}

// The slot of piece `n`, made when it is first used.  Only the caller's
// thread makes them.
ZipPackage::Piece &ZipPackage::slot(uint64_t n)
{
    std::unique_ptr<Piece> &p = slots_[n % slots_.size()];
    if (!p)
        p.reset(new Piece());
    return *p;
}

char *ZipPackage::refill_entry(void *context, size_t count, int &error)
{
    ZipPackage &z = *static_cast<ZipPackage *>(context);
    char *next = z.has_failed() ? nullptr : z.fill(count);
    if (!next)
        error = EIO;
    return next;
}

// The entry's Writer has put `count` more bytes in its last block: in
// place in the piece being filled, or, where the piece had no room left
// for a whole block, in the staging block, whose bytes are copied into the
// pieces.  A piece is sent off once it holds PIECE bytes.  Where the next
// block goes: in place while the piece has room for it.  Null once the
// package has failed.
char *ZipPackage::fill(size_t count)
{
    if (staged_) {
        staged_ = false;
        copy_in(staging_.get(), count);
    } else {
        Piece &p = slot(filled_);
        p.size += count;
        if (p.size == PIECE)
            submit(false);
    }
    if (has_failed())
        return nullptr;
    Piece &p = slot(filled_);
    if (PIECE - p.size >= Writer::CAPACITY)
        return p.bytes() + p.size;
    if (!staging_)
        staging_.reset(new char[Writer::CAPACITY]);
    staged_ = true;
    return staging_.get();
}

// Bytes into the pieces, each sent off as it fills.
void ZipPackage::copy_in(const char *bytes, size_t count)
{
    while (count != 0) {
        Piece &p = slot(filled_);
        const size_t n = std::min(count, PIECE - p.size);
        std::memcpy(p.bytes() + p.size, bytes, n);
        p.size += n;
        bytes += n;
        count -= n;
        if (p.size == PIECE) {
            submit(false);
            if (has_failed())
                return;
        }
    }
}

// Sends off the piece being filled: deflated here, or handed to the
// threads.  Unless it is the entry's last, the next piece is readied in a
// free slot, primed with this one's last DICTIONARY bytes.
void ZipPackage::submit(bool last)
{
    if (!last && threadsAllowed_ > 0 && !triedThreads_)
        start_threads();
    Piece &p = slot(filled_);
    p.last = last;
    if (threads_.empty()) {
        if (callersDeflater_)
            p.deflate(*callersDeflater_);
        else
            p.error = "deflate: out of memory";
        std::lock_guard<std::mutex> hold(lock_);
        p.done = true;
        ++filled_;
        taken_ = filled_;
    } else {
        {
            std::lock_guard<std::mutex> hold(lock_);
            p.done = false;
            ++filled_;
        }
        work_.notify_one();
    }
    if (last) {
        write_done(true);
        return;
    }
    // The slot of the next piece is free once the piece it held is written.
    write_done(false);
    Piece &next = slot(filled_);
    std::memmove(next.in.get(), p.bytes() + PIECE - DICTIONARY, DICTIONARY);
    next.dictionary = DICTIONARY;
    next.size = 0;
}

// Starts the deflating threads, once an entry passes its first piece.  If
// none can be started the pieces are deflated in the caller's thread.
void ZipPackage::start_threads()
{
    triedThreads_ = true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = std::min({threadsAllowed_, MAX_THREADS, cores > 1 ? cores - 1 : 1u});
    for (unsigned i = 0; i < wanted; ++i) {
        std::unique_ptr<PieceDeflater> d = PieceDeflater::make(deflaterKind_);
        if (!d)
            break;
        try {
            threads_.emplace_back(&ZipPackage::work, this, std::ref(*d));
        } catch (const std::system_error &) {
            break;
        }
        deflaters_.push_back(std::move(d));
    }
    if (threads_.empty())
        return;
    // Every piece so far is written, so the slots can be renumbered; the
    // piece being filled moves to its place in the larger ring.
    std::unique_ptr<Piece> current = std::move(slots_[filled_ % slots_.size()]);
    slots_.clear();
    slots_.resize(threads_.size() + SPARE_SLOTS);
    slots_[filled_ % slots_.size()] = std::move(current);
}

void ZipPackage::work(PieceDeflater &deflater)
{
    for (;;) {
        Piece *p;
        {
            std::unique_lock<std::mutex> hold(lock_);
            work_.wait(hold, [&] { return stopping_ || taken_ < filled_; });
            if (stopping_)
                return;
            p = slots_[taken_ % slots_.size()].get();
            ++taken_;
        }
        p->deflate(deflater);
        {
            std::lock_guard<std::mutex> hold(lock_);
            p->done = true;
        }
        done_.notify_all();
    }
}

// Writes the deflated pieces out in order: those already done, waiting for
// the oldest while every slot is taken, or with `all` every piece sent off.
// After a failure they are let go unwritten.
void ZipPackage::write_done(bool all)
{
    for (;;) {
        Piece *p;
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (written_ == filled_)
                return;
            p = slots_[written_ % slots_.size()].get();
            if (!p->done && !all && filled_ - written_ < slots_.size())
                return;
            done_.wait(hold, [&] { return p->done; });
        }
        if (!has_failed()) {
            if (p->error) {
                fail(p->error);
            } else {
                container_.streamed_data(p->out.bytes.get(), p->out.size);
                crc_ = crc_combine(crc_, p->crc, p->size);
                size_ += p->size;
                check_output();
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        p->done = false;
        ++written_;
    }
}

void ZipPackage::end_entry()
{
    if (!entry_)
        return;
    entry_->flush();
    entry_.reset();
    if (has_failed())
        return;
    submit(true);
    if (has_failed())
        return;
    container_.end_streamed(crc_, size_);
    check_output();
}

void ZipPackage::stop_threads()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_)
        t.join();
    threads_.clear();
}

void ZipPackage::finish()
{
    if (finished_)
        return;
    finished_ = true;
    end_entry();
    if (!has_failed()) {
        container_.finish();
        check_output();
    }
    stop_threads();
}

} // namespace enwhost
