// The output of a conversion, written straight into the Python object that
// is returned, so that a large output is moved through memory once: bytes,
// or for text a str of one byte a character for as long as every byte is
// ASCII.  From the first byte that is not, text is collected as UTF-8 and
// decoded at the end.
//
// The Writer hands each block in through sink() without the GIL; growing
// the object takes the GIL for the moment it needs.
#ifndef ENWPY_OUTPUT_BUFFER_H
#define ENWPY_OUTPUT_BUFFER_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace enwpy {

namespace py = pybind11;

class OutputBuffer {
public:
    // With the GIL held.  `sizeHint`: what the output is likely to need
    // (0: unknown).
    OutputBuffer(bool asText, size_t sizeHint);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Writer's block routine: `context` is the OutputBuffer.  0, or ENOMEM.
    static int sink(void *context, const char *bytes, size_t count);

    // With the GIL held: the output, a str or bytes.  The buffer is empty
    // afterwards.
    py::object finish();

private:
    int append(const char *bytes, size_t count);
    bool grow(size_t needed);
    void leave_ascii();

    bool asText_;
    PyObject *object_ = nullptr; // bytes, or an ASCII str, len_ of cap_ filled
    char *data_ = nullptr;
    size_t len_ = 0;
    size_t cap_ = 0;
    bool collecting_ = false;    // text past its first byte that is not ASCII
    std::string utf8_;           // then: all of the text so far
};

} // namespace enwpy

#endif
