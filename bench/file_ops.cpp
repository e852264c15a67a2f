// The file operations of `enwconv -r -O OUT -j JOBS IN` and nothing else:
// the bound a batch of small documents can reach on this file system.
//
// Like enwconv it lists the tree folder by folder, makes the output folders,
// and on JOBS threads, for each file: opens it, reads it whole and closes
// it; makes an unnamed temporary file in the output's folder (O_TMPFILE),
// writes BYTES bytes to it (what enwconv's output of a file holds, on
// average) and sets its permissions; every GROUP_SIZE staged files, the
// thread that stages the last syncs the file system once and links each
// at its name; one sync at the end.  No conversion, no report, no messages.
// A benchmark's yardstick, not a tool.
//
// Usage: file_ops IN OUT JOBS BYTES
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t GROUP_SIZE = 64; // as enwconv's batch
constexpr size_t READ_BLOCK = 1 << 16;

struct File {
    std::string input, output;
};

// The files under `dir`, folders in name order, their outputs under `out`.
void walk(const std::string &dir, const std::string &out, std::vector<File> &files, std::set<std::string> &folders)
{
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const struct dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.emplace_back(e->d_name, e->d_type);
    ::closedir(d);
    std::sort(entries.begin(), entries.end());
    folders.insert(out);
    for (const auto &e : entries) {
        if (e.second == DT_DIR)
            walk(dir + "/" + e.first, out + "/" + e.first, files, folders);
        else if (e.second == DT_REG)
            files.push_back(File{dir + "/" + e.first, out + "/" + e.first + ".out"});
    }
}

std::string dir_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

struct Staged {
    int fd;
    const File *file;
};

void fail(const char *what, const std::string &name)
{
    std::fprintf(stderr, "file_ops: %s: %s: %s\n", name.c_str(), what, std::strerror(errno));
    std::exit(1);
}

void commit(const std::vector<Staged> &group, int syncFd)
{
    if (::syncfs(syncFd) != 0)
        fail("syncfs", "");
    for (const Staged &s : group) {
        const std::string from = "/proc/self/fd/" + std::to_string(s.fd);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, s.file->output.c_str(), AT_SYMLINK_FOLLOW) != 0)
            fail("linkat", s.file->output);
        ::close(s.fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: file_ops IN OUT JOBS BYTES\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    const unsigned jobs = static_cast<unsigned>(std::atoi(argv[3]));
    const std::vector<char> bytes(static_cast<size_t>(std::atol(argv[4])), 'x');
    std::vector<File> files;
    std::set<std::string> folders;
    walk(in, out, files, folders);
    for (const std::string &f : folders)
        if (::mkdir(f.c_str(), 0777) != 0 && errno != EEXIST)
            fail("mkdir", f);
    const int syncFd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (syncFd < 0)
        fail("open", out);

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<Staged> staged;
    auto worker = [&] {
        std::vector<char> buffer(READ_BLOCK);
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            const File &f = files[i];
            const int fd = ::open(f.input.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0)
                fail("open", f.input);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
            const int o = ::open(dir_of(f.output).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (o < 0 || ::write(o, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fchmod(o, 0644) != 0)
                fail("write", f.output);
            std::vector<Staged> full;
            {
                std::lock_guard<std::mutex> hold(lock);
                staged.push_back(Staged{o, &f});
                if (staged.size() >= GROUP_SIZE)
                    full.swap(staged);
            }
            if (!full.empty())
                commit(full, syncFd);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t)
        pool.emplace_back(worker);
    for (std::thread &t : pool)
        t.join();
    if (!staged.empty())
        commit(staged, syncFd);
    if (::syncfs(syncFd) != 0)
        fail("syncfs", out);
    ::close(syncFd);
    return 0;
}
