#include "output_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace enwpy {

namespace {

constexpr size_t FIRST_CAPACITY = 1 << 16;
// From this size on, the object's pages are asked to be huge ones: a large
// output then costs few page faults as it is first written.
constexpr size_t HUGE_FROM = 4u << 20;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

void advise_huge(char *data, size_t size)
{
    if (size < HUGE_FROM)
        return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // a hint: its failure changes nothing
}

bool all_ascii(const char *p, size_t n)
{
    uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        seen |= w;
    }
    for (; i < n; ++i)
        seen |= static_cast<uint8_t>(p[i]);
    return (seen & HIGH_BITS) == 0;
}

// A new object of `size` bytes, or a bigger one with the same bytes: its
// bytes are at *data.  With the GIL held; false when out of memory.
bool make_room(PyObject **object, bool ascii, size_t size, char **data)
{
    const auto n = static_cast<Py_ssize_t>(size);
    // A str that fails to grow is left as it was; bytes are freed.
    if (*object == nullptr)
        *object = ascii ? PyUnicode_New(n, 127) : PyBytes_FromStringAndSize(nullptr, n);
    else if ((ascii ? PyUnicode_Resize(object, n) : _PyBytes_Resize(object, n)) != 0) {
        PyErr_Clear();
        return false;
    }
    if (*object == nullptr) {
        PyErr_Clear();
        return false;
    }
    *data = ascii ? static_cast<char *>(PyUnicode_DATA(*object)) : PyBytes_AS_STRING(*object);
    return true;
}

} // namespace

OutputBuffer::OutputBuffer(bool asText, size_t sizeHint) : asText_(asText)
{
    const size_t first = sizeHint > FIRST_CAPACITY ? sizeHint : FIRST_CAPACITY;
    if (!make_room(&object_, asText_, first, &data_))
        throw std::bad_alloc();
    cap_ = first;
    advise_huge(data_, cap_);
}

OutputBuffer::~OutputBuffer()
{
    if (object_) {
        py::gil_scoped_acquire gil;
        Py_DECREF(object_);
    }
}

int OutputBuffer::sink(void *context, const char *bytes, size_t count)
{
    return static_cast<OutputBuffer *>(context)->append(bytes, count);
}

int OutputBuffer::append(const char *bytes, size_t count)
{
    try {
        if (collecting_) {
            utf8_.append(bytes, count);
            return 0;
        }
        if (asText_ && !all_ascii(bytes, count)) {
            leave_ascii();
            utf8_.append(bytes, count);
            return 0;
        }
        if (count > cap_ - len_ && !grow(len_ + count))
            return ENOMEM;
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
    std::memcpy(data_ + len_, bytes, count);
    len_ += count;
    return 0;
}

bool OutputBuffer::grow(size_t needed)
{
    size_t cap = cap_ * 2;
    if (cap < needed)
        cap = needed;
    py::gil_scoped_acquire gil;
    if (!make_room(&object_, asText_, cap, &data_))
        return false;
    advise_huge(data_, cap);
    cap_ = cap;
    return true;
}

// The text so far goes over to the UTF-8 collected; the str is let go.
void OutputBuffer::leave_ascii()
{
    utf8_.reserve(cap_);
    utf8_.assign(data_, len_);
    collecting_ = true;
    py::gil_scoped_acquire gil;
    Py_CLEAR(object_);
    data_ = nullptr;
    len_ = cap_ = 0;
}

py::object OutputBuffer::finish()
{
    if (collecting_) {
        PyObject *text = PyUnicode_DecodeUTF8(utf8_.data(), static_cast<Py_ssize_t>(utf8_.size()), "strict");
        std::string().swap(utf8_);
        if (!text)
            throw py::error_already_set();
        return py::reinterpret_steal<py::object>(text);
    }
    char *data = nullptr;
    if (!make_room(&object_, asText_, len_, &data))
        throw std::bad_alloc();
    PyObject *out = object_;
    object_ = nullptr;
    len_ = cap_ = 0;
    return py::reinterpret_steal<py::object>(out);
}

} // namespace enwpy
