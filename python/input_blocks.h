// The host's BlockHandle over the three kinds of input a Python caller
// hands in: a file by its path (file_block.h), bytes in memory, and a binary
// file object whose read, seek and tell are called back with the GIL taken.
#ifndef ENWPY_INPUT_BLOCKS_H
#define ENWPY_INPUT_BLOCKS_H

#include <pybind11/pybind11.h>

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

} // namespace enwpy

#endif
