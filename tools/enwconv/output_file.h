// An output file named by -o or made in --output-dir, written so that it
// never destroys what its name points at.
//
// A regular file (or a name that does not exist yet) is replaced whole or
// not at all: the output goes to a temporary file in its directory, made
// with mode 0600 when the first bytes are written, given the old file's
// permission bits and, where the process may, its owner and group, synced,
// put at the name and the directory synced.  The temporary file has no
// name while it is written (O_TMPFILE), so nothing is left of it whatever
// ends the process; it is linked at the output's name when the name is
// free, and otherwise at a temporary name that is then renamed over it.
// Where the file system makes no unnamed files, the temporary file is
// named from the start.  A temporary name is ".enwconv-" and six
// characters, so it fits in a directory whatever the output's name.
//
// A name given by the user (-o) is followed when it is a symbolic link, so
// the file it points at is replaced and the link stays; anything but a
// regular file there (a character device such as /dev/null, a FIFO, a
// socket, /dev/stdout, a file of the kernel's under /proc or /sys) is
// written through directly and never renamed over.  A name enwconv makes
// itself (under --output-dir) is never followed: whatever is at it, a
// symbolic link included, is replaced.  A directory is refused either way.
//
// Temporary names still there are removed when the process gets SIGTERM,
// SIGINT, SIGHUP or SIGQUIT, once remove_temporaries_on_signal() is called.
#ifndef ENWCONV_OUTPUT_FILE_H
#define ENWCONV_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace enwconv {

// Takes those signals on a thread of its own, which removes the temporary
// files and ends the process with the signal.  Call it before any other
// thread starts: it blocks the signals in the calling thread, and threads
// started later inherit that.
void remove_temporaries_on_signal();

// Follows the symbolic links from `path` to the name they end at, which
// need not exist (a dangling link's target), as -o writes it.  False with
// `error` for a loop.
bool follow_links(std::string &path, std::string &error);

// Whether standard error's last line is left open (a progress bar drawn
// in place); if so, the signal thread ends it with a newline before the
// process ends of a signal.
void note_open_line(bool open);

// Writes all of `bytes` to `fd` (a report's line) before a signal that
// ends the process is taken, so the line is there whole or not at all;
// 0, or an errno value.
int write_whole(int fd, const std::string &bytes);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // an output not committed is discarded
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // How the output's name is taken: given by the user and followed, or
    // made by enwconv and replaced whatever is at it; `Free` is a made name
    // known to be free (in a directory enwconv has just made), so it is
    // not looked at.
    enum class Name { Given, Made, Free };

    // Decides how `path` is written; creates nothing.  False with `error`
    // set for a directory or a name that cannot be resolved.
    bool open(const std::string &path, std::string &error, Name name = Name::Given);

    // Writes bytes, creating the temporary file (or opening the target)
    // first.  Returns 0 or an errno value; the shape of Writer's sink.
    int write(const char *bytes, size_t count);
    static int write_to(void *self, const char *bytes, size_t count)
    {
        return static_cast<OutputFile *>(self)->write(bytes, count);
    }

    // Puts the output in place (an empty file when nothing was written).
    // False with `error` naming the step that failed; the old file is then
    // left as it was.
    bool commit(std::string &error);
    // Removes the temporary file; the old file stays as it was.
    void discard();

    // commit() in steps, for a batch that makes many outputs durable with
    // one sync of the file system in place of one per file: stage() does
    // all but the sync and the rename and closes the temporary file; after
    // sync_file_system(), put_in_place() renames it over the name; last,
    // one more sync_file_system() makes the renames durable.  Until
    // put_in_place() the old file stays as it was.
    bool stage(std::string &error);
    // How many staged outputs may keep their descriptor open at once (by
    // default 256): past it, stage() names the temporary file and closes
    // it.  A batch sets it from the descriptors it may open.
    static void limit_open_staged(int count);
    bool put_in_place(std::string &error);
    std::string directory() const;
    static bool sync_file_system(const std::string &dir, std::string &error);

    // True when the target is written through rather than replaced, so a
    // failed conversion may leave part of its output there.
    bool direct() const { return direct_; }
    // What failed in the last write(): "creating a temporary file in DIR"
    // and the like, to put before the system's message.
    const std::string &failed_step() const { return step_; }

private:
    bool prepare(std::string &error);
    bool close_temporary(std::string &error);
    bool name_temporary(std::string &error);
    bool fail(std::string &error, const char *step); // the step and errno, then discard()
    int create_temporary();
    int open_direct();

    std::string target_;   // the file replaced, links followed for a given name
    std::string temp_;     // the temporary file's name, while it has one
    bool unnamed_ = false; // the temporary file open on fd_ has no name yet
    bool staged_ = false;  // counted among the staged files kept open
    bool direct_ = false;  // written through, not replaced
    bool exists_ = false;  // something is at the name now
    bool keep_ = false;    // a regular file whose owner and mode the output keeps
    unsigned mode_ = 0;   // permission bits the new file gets
    unsigned uid_ = 0, gid_ = 0;
    int fd_ = -1;
    int slot_ = -1;       // the temporary name's number among those removed on a signal
    std::string step_;
};

// The inputs that are files, by device and inode, so that an output that
// would replace one of them (by the same name, a link or another hard link)
// is refused rather than written over the document it is read from.
// Standard input counts when it is a regular file.
class InputFiles {
public:
    explicit InputFiles(const std::vector<std::string> &inputs);
    // The input that `output` names, links followed; empty for none.
    std::string named_by(const std::string &output) const;

private:
    std::map<std::pair<dev_t, ino_t>, std::string> files_;
};

} // namespace enwconv

#endif
