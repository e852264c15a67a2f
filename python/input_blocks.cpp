#include "input_blocks.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "conversion.h"

namespace enwpy {

static_assert(std::is_standard_layout<MemoryBlock>::value, "MemoryBlock must start with its handle");
static_assert(std::is_standard_layout<PythonFileHandle>::value, "PythonFileHandle must start with its handle");
static_assert(std::is_standard_layout<GuardHandle>::value, "GuardHandle must start with its handle");

namespace {

// Bytes the file object is asked for at a time: the look at the start of
// the input, so that it is read once.
constexpr int64_t READ_AHEAD = static_cast<int64_t>(enwhost::LOOK_SIZE);

template <typename Block>
Block *block_of(BlockHandle *h)
{
    return reinterpret_cast<Block *>(h);
}
template <>
PythonFileBlock *block_of<PythonFileBlock>(BlockHandle *h)
{
    return reinterpret_cast<PythonFileHandle *>(h)->owner;
}
template <>
GuardBlock *block_of<GuardBlock>(BlockHandle *h)
{
    return reinterpret_cast<GuardHandle *>(h)->owner;
}

// The caller owns the block: closing it through the filter does nothing.
int32_t no_close(BlockHandle *) { return 0; }

// An input in memory or in a file object has no directory to open further
// files from.
int32_t no_open(BlockHandle **, int32_t, const void *, int32_t) { return -1; }

// A position from the start (or, for VW_SEEK_END, from the end) of `size`
// bytes, or -1 when it lies outside them.  Positions from the start are
// unsigned 32-bit values passed in the signed argument, so they reach 4 GiB.
int64_t seek_target(int32_t kind, int32_t position, int64_t size)
{
    int64_t at = kind == VW_SEEK_END ? size + position : static_cast<int64_t>(static_cast<uint32_t>(position));
    return at < 0 || at > size ? -1 : at;
}

// Memory.

int32_t memory_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    MemoryBlock *b = block_of<MemoryBlock>(h);
    size_t n = b->pos < b->size ? b->size - b->pos : 0;
    if (n > wanted)
        n = wanted;
    if (n > 0)
        std::memcpy(buffer, b->data + b->pos, n);
    b->pos += n;
    *got = static_cast<uint32_t>(n);
    return 0;
}

int32_t memory_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    MemoryBlock *b = block_of<MemoryBlock>(h);
    int64_t at = seek_target(kind, position, static_cast<int64_t>(b->size));
    if (at < 0)
        return -1;
    b->pos = static_cast<size_t>(at);
    return 0;
}

int32_t memory_tell(BlockHandle *h, uint32_t *position)
{
    *position = static_cast<uint32_t>(block_of<MemoryBlock>(h)->pos);
    return 0;
}

// A Python file object.  Each routine takes the GIL for its calls into
// Python; once one has raised, the block keeps the exception and fails.

// Runs `call`, which calls into Python with the GIL held, and returns its
// result; an exception it raises is kept in the block for the caller of the
// reading, and the handle's routine fails.
template <typename Call>
int32_t calling_python(PythonFileBlock *b, Call call)
{
    try {
        return call();
    } catch (py::error_already_set &e) {
        b->raised.emplace(std::move(e));
    } catch (py::builtin_exception &e) {
        // What read gave back is no buffer of bytes: a text file's str, say.
        e.set_error();
        b->raised.emplace();
    }
    return -1;
}

bool refill(PythonFileBlock *b)
{
    py::object chunk = b->object.attr("read")(READ_AHEAD);
    py::buffer_info info = py::buffer(chunk).request();
    b->aheadAt = b->pos;
    b->ahead.assign(static_cast<const char *>(info.ptr), static_cast<size_t>(info.size * info.itemsize));
    return !b->ahead.empty();
}

int32_t python_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    PythonFileBlock *b = block_of<PythonFileBlock>(h);
    auto *out = static_cast<char *>(buffer);
    uint32_t done = 0;
    *got = 0;
    if (b->raised)
        return -1;
    py::gil_scoped_acquire gil;
    const int32_t result = calling_python(b, [&] {
        while (done < wanted) {
            int64_t end = b->aheadAt + static_cast<int64_t>(b->ahead.size());
            if (b->pos >= b->aheadAt && b->pos < end) {
                size_t from = static_cast<size_t>(b->pos - b->aheadAt);
                size_t n = b->ahead.size() - from;
                if (n > wanted - done)
                    n = wanted - done;
                std::memcpy(out + done, b->ahead.data() + from, n);
                done += static_cast<uint32_t>(n);
                b->pos += static_cast<int64_t>(n);
                continue;
            }
            if (b->pos != end)
                b->object.attr("seek")(b->start + b->pos);
            if (!refill(b))
                break;
        }
        return 0;
    });
    *got = done;
    return result;
}

int32_t python_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    PythonFileBlock *b = block_of<PythonFileBlock>(h);
    if (b->raised)
        return -1;
    if (kind != VW_SEEK_END) {
        // The file object is moved when the next read needs it.  An unsigned
        // 32-bit position, as seek_target takes it.
        b->pos = static_cast<int64_t>(static_cast<uint32_t>(position));
        return 0;
    }
    py::gil_scoped_acquire gil;
    return calling_python(b, [&] {
        int64_t at = b->object.attr("seek")(position, 2).cast<int64_t>() - b->start;
        if (at < 0)
            return -1;
        b->pos = at;
        b->aheadAt = at;
        b->ahead.clear();
        return 0;
    });
}

int32_t python_tell(BlockHandle *h, uint32_t *position)
{
    PythonFileBlock *b = block_of<PythonFileBlock>(h);
    if (b->raised)
        return -1;
    *position = static_cast<uint32_t>(b->pos);
    return 0;
}

// The guard.

int32_t guard_close(BlockHandle *) { return 0; }

int32_t guard_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    GuardBlock *g = block_of<GuardBlock>(h);
    if (g->watchSignals) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= g->nextCheck) {
            g->nextCheck = now + GuardBlock::SIGNAL_CHECK;
            py::gil_scoped_acquire gil;
            if (PyErr_CheckSignals() != 0)
                g->raised.emplace();
        }
    }
    if (g->stopped()) {
        *got = 0;
        return -1;
    }
    return g->inner->read(g->inner, buffer, wanted, got);
}

int32_t guard_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    GuardBlock *g = block_of<GuardBlock>(h);
    return g->inner->seek(g->inner, kind, position);
}

int32_t guard_tell(BlockHandle *h, uint32_t *position)
{
    GuardBlock *g = block_of<GuardBlock>(h);
    return g->inner->tell(g->inner, position);
}

} // namespace

GuardBlock::GuardBlock(BlockHandle *innerBlock, const std::atomic<bool> *stopFlag, bool watch)
    : head{}, inner(innerBlock), stop(stopFlag), watchSignals(watch), nextCheck(std::chrono::steady_clock::now())
{
    head.owner = this;
    BlockHandle &h = head.head;
    h.close = guard_close;
    h.read = guard_read;
    h.seek = guard_seek;
    h.tell = guard_tell;
    h.open = no_open;
}

bool on_main_thread()
{
    const py::object threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

MemoryBlock::MemoryBlock(const void *bytes, size_t count) : head{}, data(static_cast<const uint8_t *>(bytes)), size(count)
{
    head.close = no_close;
    head.read = memory_read;
    head.seek = memory_seek;
    head.tell = memory_tell;
    head.open = no_open;
}

PythonFileBlock::PythonFileBlock(py::object fileObject) : head{}, object(std::move(fileObject))
{
    head.owner = this;
    BlockHandle &h = head.head;
    h.close = no_close;
    h.read = python_read;
    h.seek = python_seek;
    h.tell = python_tell;
    h.open = no_open;
    start = object.attr("tell")().cast<int64_t>();
}

PythonFileBlock::~PythonFileBlock() = default;

} // namespace enwpy
