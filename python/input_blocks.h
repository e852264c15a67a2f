// The host's BlockHandle over the three kinds of input a Python caller
// hands in: a file by its path (file_block.h), bytes in memory, and a binary
// file object whose read, seek and tell are called back with the GIL taken.
#ifndef ENWPY_INPUT_BLOCKS_H
#define ENWPY_INPUT_BLOCKS_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "enwfilter.h"

namespace enwpy {

namespace py = pybind11;

// Every block starts with its handle, so the handle's address is the
// block's.
//
// Bytes in memory: a buffer the caller's object exports for the whole
// conversion, so it can neither move nor change size meanwhile.
struct MemoryBlock {
    BlockHandle head;
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    MemoryBlock(const void *bytes, size_t count);
    BlockHandle *handle() { return &head; }
};

// A binary file object.  The document starts where the object stands when
// the conversion starts.  Reads go through a read-ahead buffer, so the
// filter's small reads and its moves back into what was read cost no call
// into Python.  The first exception raised by the object is kept and ends
// the data for the filter: every later operation fails at once.
struct PythonFileBlock;
struct PythonFileHandle {
    BlockHandle head;
    PythonFileBlock *owner;
};

struct PythonFileBlock {
    PythonFileHandle head;                       // what the filter holds
    py::object object;                           // the file object
    int64_t start = 0;                           // its position when handed in
    int64_t pos = 0;                             // from `start`: where the filter reads next
    int64_t aheadAt = 0;                         // from `start`: the buffer's first byte
    std::string ahead;                           // what was read ahead
    std::optional<py::error_already_set> raised; // the first exception the object raised

    // With the GIL held, as the destructor must be.
    explicit PythonFileBlock(py::object fileObject);
    ~PythonFileBlock();
    PythonFileBlock(const PythonFileBlock &) = delete;
    PythonFileBlock &operator=(const PythonFileBlock &) = delete;
    BlockHandle *handle() { return &head.head; }
};

// A handle in front of another, through which a reading can be stopped:
// once `stop` is set, or a Python signal handler raised, every read fails,
// which ends the data for the filter, so that the reading ends at once.
//
// With `watchSignals` (a conversion run on the main thread, the GIL let
// go) a read takes the GIL every SIGNAL_CHECK and runs the handlers of the
// signals that came meanwhile, so that Ctrl-C (KeyboardInterrupt) ends the
// conversion within a fraction of a second; what a handler raised is kept
// in `raised` for the caller to raise again.
struct GuardBlock;
struct GuardHandle {
    BlockHandle head;
    GuardBlock *owner;
};

struct GuardBlock {
    static constexpr std::chrono::milliseconds SIGNAL_CHECK{10};

    GuardHandle head; // what the filter holds
    BlockHandle *inner;
    const std::atomic<bool> *stop;
    bool watchSignals;
    std::chrono::steady_clock::time_point nextCheck;
    std::optional<py::error_already_set> raised;

    GuardBlock(BlockHandle *innerBlock, const std::atomic<bool> *stopFlag, bool watch);
    GuardBlock(const GuardBlock &) = delete;
    GuardBlock &operator=(const GuardBlock &) = delete;
    BlockHandle *handle() { return &head.head; }
    bool stopped() const { return raised.has_value() || (stop && stop->load(std::memory_order_relaxed)); }
};

// Whether the caller runs on the interpreter's main thread, where signal
// handlers run.  With the GIL held.
bool on_main_thread();

} // namespace enwpy

#endif
