// One input of a conversion or a reading, as the Python half hands it in:
// a path (bytes, as os.fsencode gives it, so any name the system takes), an object with the buffer protocol, or a binary file object.  It
// is opened and closed with the GIL held; its block is read without it.
#ifndef ENWPY_SOURCE_H
#define ENWPY_SOURCE_H

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

#include "enwfilter.h"
#include "file_block.h"
#include "identify.h"
#include "input_blocks.h"

namespace enwpy {

namespace py = pybind11;

// The kinds of input the Python half hands in.
enum SourceKind : int {
    SOURCE_PATH = 0,   // a file name (str)
    SOURCE_MEMORY = 1, // an object with the buffer protocol
    SOURCE_FILE = 2,   // a binary file object
};

class Source {
public:
    Source(int kind, const py::object &src);
    ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Null when the file failed to open: error() is its errno.
    BlockHandle *block() const { return block_; }
    int error() const { return error_; }
    // The input's size when known, else 0.
    size_t size_hint() const { return sizeHint_; }
    // The input's size, or enwhost::SIZE_UNKNOWN.
    uint64_t size() const { return sizeKnown_ ? sizeHint_ : enwhost::SIZE_UNKNOWN; }
    // Without the GIL, before the reading: the identification of the
    // document, the block put back where the document starts.
    enwhost::Identification identify();
    // With the GIL held: a file object is moved back to where it stood
    // when handed in.
    void put_back();
    // What enwconv calls the document: for a path, the file's name alone;
    // otherwise "-", its name for standard input; or the name given.
    const std::string &name() const { return name_; }
    void rename(std::string name) { name_ = std::move(name); }

    // After a reading: errno of a failed read of a file, and the exception
    // a file object raised (to be raised again by the caller).
    int read_error() const { return file_ ? file_->error : 0; }
    // The errno field of a file's handle, for the conversion core; null
    // for the other kinds.
    const int *read_error_field() const { return file_ ? &file_->error : nullptr; }
    std::optional<py::error_already_set> take_raised();

private:
    void open_path(const std::string &path);

    BlockHandle *block_ = nullptr;
    int error_ = 0;
    size_t sizeHint_ = 0;
    bool sizeKnown_ = false;
    std::string name_ = "-";
    std::unique_ptr<enwhost::FileBlock> file_;
    py::buffer_info view_;
    std::unique_ptr<MemoryBlock> memory_;
    std::unique_ptr<PythonFileBlock> pyFile_;
};

} // namespace enwpy

#endif
