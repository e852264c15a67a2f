#include "output_file.h"

#include "file_block.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace enwconv {

using namespace enwhost;

namespace {

// The names of the temporary files that exist now, removed when a signal
// ends the process.  The signals are taken by a thread of their own, with
// sigwait, while every other thread blocks them (main() starts it before
// any other thread): a handler, which may run on any thread at any point,
// could come between another thread's making a name and recording it.  The
// threads making names share `making` from making a name to recording it;
// the signal thread takes it whole, and the names' lock, from removing the
// files until the process is gone.
std::shared_mutex making;
std::mutex namesLock;
std::map<int, std::string> liveNames;
int nextName = 0;

// A temporary file's name: the directory, TEMPORARY_PREFIX and
// TEMPORARY_LETTERS characters, short enough for any directory.
constexpr char TEMPORARY_PREFIX[] = "/.enwconv-";
constexpr int TEMPORARY_LETTERS = 6;
constexpr int TEMPORARY_TRIES = 100; // names tried before giving up

// Staged outputs kept open on their unnamed temporary file, at most: past
// it, a staged output is given a temporary name and closed, so a batch
// holds a bounded number of descriptors.
constexpr int MAX_OPEN_STAGED = 256;
std::atomic<int> openStaged{0};
std::atomic<int> openStagedLimit{MAX_OPEN_STAGED};

constexpr int CLEANUP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::atomic<bool> lineOpen{false};

[[noreturn]] void remove_temporaries_and_die(int sig)
{
    making.lock();    // never released: no name is made after this
    namesLock.lock(); // nor recorded or forgotten
    for (const auto &live : liveNames)
        ::unlink(live.second.c_str());
    if (lineOpen.load())
        (void)!::write(STDERR_FILENO, "\n", 1);
    // Die of the signal, as the process would have without this thread.
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig); // not reached
}

// The thread that takes the signals.  At the end of the process it is
// woken with one of them and told to stop, and joined.
class SignalThread {
public:
    explicit SignalThread(const sigset_t &taken) : taken_(taken)
    {
        thread_ = std::thread([this] {
            for (;;) {
                int sig = 0;
                if (sigwait(&taken_, &sig) != 0 || stopping_.load())
                    return;
                remove_temporaries_and_die(sig);
            }
        });
    }
    ~SignalThread()
    {
        stopping_.store(true);
        for (int sig : CLEANUP_SIGNALS) {
            if (sigismember(&taken_, sig) == 1) {
                pthread_kill(thread_.native_handle(), sig);
                break;
            }
        }
        thread_.join();
    }

private:
    sigset_t taken_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A number for `name`, recorded until release_name().
int hold_name(const std::string &name)
{
    std::lock_guard<std::mutex> hold(namesLock);
    liveNames.emplace(nextName, name);
    return nextName++;
}

void release_name(int id)
{
    if (id < 0)
        return;
    std::lock_guard<std::mutex> hold(namesLock);
    liveNames.erase(id);
}

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool starts_with(const std::string &s, const char *prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The descriptor N of a name /proc/self/fd/N or /dev/fd/N, else -1.
int descriptor_name(const std::string &path)
{
    for (const char *prefix : {"/proc/self/fd/", "/dev/fd/"}) {
        if (!starts_with(path, prefix))
            continue;
        std::string n = path.substr(std::strlen(prefix));
        if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::atoi(n.c_str());
    }
    return -1;
}

// Follows the symbolic links from `path` to the name they end at.  Stops
// early at a name under /proc, whose links (/dev/stdout to
// /proc/self/fd/1, to a pipe) do not lead to names that can be replaced.
bool follow_chain(std::string &path, std::string &error)
{
    constexpr int MAX_LINKS = 40;
    for (int hop = 0;; ++hop) {
        if (starts_with(path, "/proc/"))
            return true;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true; // the end of the chain, there or not
        if (hop == MAX_LINKS) {
            error = std::strerror(ELOOP);
            return false;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        std::string to(buf.data(), static_cast<size_t>(n));
        path = to[0] == '/' ? to : dir_of(path) + "/" + to;
    }
}

// A file of the kernel's: written through, never replaced.
bool on_kernel_filesystem(const std::string &path)
{
    constexpr long PROC_MAGIC = 0x9fa0, SYSFS_MAGIC = 0x62656572;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    return fs.f_type == PROC_MAGIC || fs.f_type == SYSFS_MAGIC;
}

int connect_socket(const std::string &path)
{
    struct sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const struct sockaddr *>(&addr), sizeof addr) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// The umask, read once: reading it means setting it, which threads
// opening outputs at once must not do in turn.
mode_t process_umask()
{
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace

void remove_temporaries_on_signal()
{
    sigset_t taken;
    sigemptyset(&taken);
    for (int sig : CLEANUP_SIGNALS) {
        struct sigaction old{};
        // A run under nohup keeps ignoring SIGHUP.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&taken, sig);
    }
    if (sigisemptyset(&taken) || pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0)
        return; // every one ignored: nothing to take
    try {
        static SignalThread thread(taken);
    } catch (const std::system_error &) {
        // No thread to take them: the signals end the process as they
        // would have, leaving any temporary file.
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    }
}

bool follow_links(std::string &path, std::string &error) { return follow_chain(path, error); }

void note_open_line(bool open) { lineOpen.store(open); }

int write_whole(int fd, const std::string &bytes)
{
    std::shared_lock<std::shared_mutex> hold(making);
    return write_all(fd, bytes.data(), bytes.size());
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &path, std::string &error, Name name)
{
    target_ = path;
    mode_ = 0666 & ~process_umask(); // a new file's, under the umask
    exists_ = keep_ = direct_ = false;
    if (name == Name::Free)
        return true;
    if (name == Name::Given && !follow_chain(target_, error))
        return false;
    struct stat st;
    if ((name == Name::Given ? ::stat(target_.c_str(), &st) : ::lstat(target_.c_str(), &st)) != 0) {
        if (errno != ENOENT) {
            error = std::strerror(errno);
            return false;
        }
        direct_ = name == Name::Given && starts_with(target_, "/proc/");
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory: -o names a file (--output-dir names a directory)";
        return false;
    }
    exists_ = true;
    if (name == Name::Given)
        direct_ = !S_ISREG(st.st_mode) || starts_with(target_, "/proc/") || on_kernel_filesystem(target_);
    if (S_ISREG(st.st_mode)) {
        keep_ = true;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    }
    return true;
}

namespace {

// Whether unnamed temporary files can be linked at a name: through
// /proc/self/fd, which any process may do, unlike linkat's AT_EMPTY_PATH.
bool can_link_unnamed()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// TEMPORARY_LETTERS characters for a temporary name, different on each
// call and in each thread.
std::string temporary_letters()
{
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local uint64_t state = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                                  static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                  reinterpret_cast<uintptr_t>(&state);
    std::string out;
    for (int i = 0; i < TEMPORARY_LETTERS; ++i) {
        state ^= state << 13; // xorshift64
        state ^= state >> 7;
        state ^= state << 17;
        out += LETTERS[state % (sizeof LETTERS - 1)];
    }
    return out;
}

// `make(name)` under a fresh temporary name in `dir` until it does not
// fail with EEXIST; the name is recorded for removal on a signal before
// the signal thread can act.  The descriptor (or 0) and the name's slot,
// or -1 with errno.
template <typename Make>
int make_named(const std::string &dir, Make make, std::string &name, int &slot)
{
    for (int tries = 0; tries < TEMPORARY_TRIES; ++tries) {
        name = dir + TEMPORARY_PREFIX + temporary_letters();
        std::shared_lock<std::shared_mutex> hold(making);
        const int got = make(name.c_str());
        if (got >= 0) {
            slot = hold_name(name);
            return got;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// A link at `to` to the unnamed file open on `fd`.
int link_unnamed(int fd, const char *to)
{
    const std::string from = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

} // namespace

int OutputFile::create_temporary()
{
    const std::string dir = dir_of(target_);
    int fd = -1;
    if (can_link_unnamed()) {
        fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // A file system that makes no unnamed files says so in one of these.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            step_ = "cannot create a temporary file in " + dir;
            return errno;
        }
        unnamed_ = fd >= 0;
    }
    if (fd < 0) {
        fd = make_named(
            dir, [](const char *name) { return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }, temp_,
            slot_);
        if (fd < 0) {
            temp_.clear();
            step_ = "cannot create a temporary file in " + dir;
            return errno;
        }
    }
    fd_ = fd;
    return 0;
}

int OutputFile::open_direct()
{
    int fd = descriptor_name(target_);
    if (fd >= 0) {
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    } else {
        fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == ENXIO)
            fd = connect_socket(target_);
    }
    if (fd < 0) {
        step_ = "cannot open for writing";
        return errno;
    }
    fd_ = fd;
    return 0;
}

int OutputFile::write(const char *bytes, size_t count)
{
    if (fd_ < 0) {
        int e = direct_ ? open_direct() : create_temporary();
        if (e != 0)
            return e;
    }
    int e = write_all(fd_, bytes, count);
    if (e != 0)
        step_ = "cannot write";
    return e;
}

// All of putting the output in place but the sync and the rename: the
// temporary file (or the target written through) exists, and a replaced
// file's owner and permissions are set; a written-through target is closed.
bool OutputFile::prepare(std::string &error)
{
    if (fd_ < 0) {
        int e = direct_ ? open_direct() : create_temporary();
        if (e != 0) {
            error = step_ + ": " + std::strerror(e);
            discard();
            return false;
        }
    }
    if (direct_) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The owner first: changing it may clear the set-user-ID bits.
    if (keep_ && ::fchown(fd_, uid_, gid_) != 0 && errno != EPERM)
        return fail(error, "cannot set the owner");
    if (::fchmod(fd_, mode_) != 0)
        return fail(error, "cannot set the permissions");
    return true;
}

bool OutputFile::fail(std::string &error, const char *step)
{
    error = std::string(step) + ": " + std::strerror(errno);
    discard();
    return false;
}

bool OutputFile::close_temporary(std::string &error)
{
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || fail(error, "cannot write");
}

// A temporary name for the unnamed file, which then no longer needs its
// descriptor.
bool OutputFile::name_temporary(std::string &error)
{
    const int fd = fd_;
    if (make_named(
            dir_of(target_), [fd](const char *name) { return link_unnamed(fd, name); }, temp_, slot_) < 0) {
        temp_.clear();
        return fail(error, "cannot replace it");
    }
    unnamed_ = false;
    return true;
}

bool OutputFile::put_in_place(std::string &error)
{
    if (direct_)
        return true;
    if (unnamed_) {
        // A free name takes the link at once; a name in use is replaced
        // by a rename, which needs a name to rename from.
        if (!exists_ && link_unnamed(fd_, target_.c_str()) == 0) {
            discard();
            return true;
        }
        if (errno != EEXIST && !exists_)
            return fail(error, "cannot put it in place");
        if (!name_temporary(error))
            return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail(error, "cannot replace it");
    release_name(slot_);
    slot_ = -1;
    temp_.clear();
    discard(); // closes a descriptor still open
    return true;
}

// The renames into a directory are durable once the directory is.
static void sync_directory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool OutputFile::commit(std::string &error)
{
    if (!prepare(error))
        return false;
    if (direct_)
        return true;
    if (::fsync(fd_) != 0)
        return fail(error, "cannot write");
    if (!put_in_place(error))
        return false;
    sync_directory(dir_of(target_));
    return true;
}

bool OutputFile::stage(std::string &error)
{
    if (!prepare(error))
        return false;
    if (direct_)
        return true;
    if (unnamed_ && openStaged.fetch_add(1) < openStagedLimit.load()) {
        staged_ = true; // kept open until put in place
        return true;
    }
    if (unnamed_) {
        openStaged.fetch_sub(1);
        if (!name_temporary(error))
            return false;
    }
    return close_temporary(error);
}

void OutputFile::limit_open_staged(int count) { openStagedLimit.store(std::max(0, std::min(count, MAX_OPEN_STAGED))); }

std::string OutputFile::directory() const { return dir_of(target_); }

// Everything written to the file system that `dir` is on made durable at
// once: the staged outputs' data, or their renames.
bool OutputFile::sync_file_system(const std::string &dir, std::string &error)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (staged_)
        openStaged.fetch_sub(1);
    staged_ = false;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    release_name(slot_);
    slot_ = -1;
    temp_.clear();
}

InputFiles::InputFiles(const std::vector<std::string> &inputs)
{
    for (const std::string &name : inputs) {
        struct stat st;
        const int got = name == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(name.c_str(), &st);
        if (got == 0 && S_ISREG(st.st_mode))
            files_.emplace(std::make_pair(st.st_dev, st.st_ino), name);
    }
}

std::string InputFiles::named_by(const std::string &output) const
{
    struct stat st;
    if (files_.empty() || ::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    auto it = files_.find(std::make_pair(st.st_dev, st.st_ino));
    return it == files_.end() ? std::string() : it->second;
}

} // namespace enwconv
