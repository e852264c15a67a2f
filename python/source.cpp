#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace enwpy {

using enwhost::FileBlock;

namespace {

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

Source::Source(int kind, const py::object &src)
{
    switch (kind) {
    case SOURCE_PATH: {
        const std::string path = py::cast<std::string>(src);
        size_t slash = path.find_last_of('/');
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
        open_path(path);
        break;
    }
    case SOURCE_MEMORY:
        view_ = py::buffer(src).request();
        memory_ = std::make_unique<MemoryBlock>(view_.ptr, static_cast<size_t>(view_.size * view_.itemsize));
        block_ = memory_->handle();
        sizeHint_ = memory_->size;
        sizeKnown_ = true;
        break;
    case SOURCE_FILE:
        pyFile_ = std::make_unique<PythonFileBlock>(src);
        block_ = pyFile_->handle();
        break;
    default:
        throw py::value_error("unknown kind of input");
    }
}

Source::~Source() = default;

std::optional<py::error_already_set> Source::take_raised()
{
    if (!pyFile_ || !pyFile_->raised)
        return std::nullopt;
    std::optional<py::error_already_set> e = std::move(pyFile_->raised);
    pyFile_->raised.reset();
    return e;
}

enwhost::Identification Source::identify()
{
    if (memory_)
        return enwhost::identify_bytes(memory_->data, memory_->size);
    const uint64_t size = sizeKnown_ ? static_cast<uint64_t>(sizeHint_) : enwhost::SIZE_UNKNOWN;
    // A file, as enwconv does: through its descriptor, the handle left where
    // it is.
    if (file_)
        return enwhost::identify_file(file_->fd, size);
    // A file object: through the block, which then goes back to where the
    // document starts; an exception raised meanwhile is kept, and ends the
    // reading at once.
    enwhost::Identification id = enwhost::identify_block(block_, size);
    if (!pyFile_->raised)
        pyFile_->handle()->seek(pyFile_->handle(), VW_SEEK_SET, 0);
    return id;
}

void Source::put_back()
{
    if (pyFile_ && !pyFile_->raised)
        pyFile_->object.attr("seek")(pyFile_->start);
}

// The file is opened here, rather than by open_input, to keep the errno
// that picks the Python OSError's subclass.
void Source::open_path(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return;
    }
    file_ = std::make_unique<FileBlock>();
    if (S_ISREG(st.st_mode)) {
        file_->set_dir(dir_of(path));
        file_->fd = fd;
        file_->start_at(0);
        sizeHint_ = static_cast<size_t>(st.st_size);
        sizeKnown_ = true;
    } else {
        // A pipe or a device: open_input spools it into memory first, since
        // the filter seeks.
        ::close(fd);
        std::string message;
        errno = 0;
        bool opened;
        {
            // A pipe may be slow to fill: other threads run meanwhile.
            py::gil_scoped_release unlocked;
            opened = open_input(path, *file_, message);
        }
        if (!opened) {
            error_ = errno ? errno : EIO;
            file_.reset();
            return;
        }
    }
    block_ = file_->handle();
}

} // namespace enwpy
