/*
 * Expands the names of a run into a flat list of entries, each either an input to read or a path
 * with the reason it is not read. list_inputs handles the names themselves and passes folders to
 * Walk, which reads a folder whole, settles the type of each entry, sorts by name and only then
 * emits entries or descends. Files and problems go into the same vector as they are met, so the
 * order of that list is the order of the walk.
 */
#include "input_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace enwconv {

namespace {

// A folder by device and inode; `known` false when there is none.
struct FolderId {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Device and inode together name a folder however its path is spelled, so "out", "./out" and
    // "docs/../out" match.
    bool is(const struct stat &st) const { return known && st.st_dev == dev && st.st_ino == ino; }
};

// Why an entry of this type is not read under a folder; null for a file.
const char *not_read(mode_t type)
{
    switch (type & S_IFMT) {
    case S_IFREG:
        return nullptr;
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    default:
        return "not a file";
    }
}

mode_t type_of(unsigned char dType)
{
    switch (dType) {
    case DT_REG:
        return S_IFREG;
    case DT_DIR:
        return S_IFDIR;
    case DT_FIFO:
        return S_IFIFO;
    case DT_SOCK:
        return S_IFSOCK;
    case DT_CHR:
        return S_IFCHR;
    case DT_BLK:
        return S_IFBLK;
    case DT_LNK:
        return S_IFLNK;
    default:
        return 0; // not said: looked up
    }
}

// `folder` + "/" + `name`, made at its size.
std::string joined(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += '/';
    path += name;
    return path;
}

class Walk {
public:
    Walk(std::vector<InputEntry> &out, FolderId skip) : out_(out), skip_(skip) {}

    // The entries under `dir`, in name order, folders walked as met.
    void folder(const std::string &dir, const std::string &relative)
    {
        DIR *d = ::opendir(dir.c_str());
        if (!d) {
            problem(dir, relative, std::string("cannot read the folder: ") + std::strerror(errno));
            return;
        }
        struct Entry {
            std::string name;
            mode_t type;
            std::string problem;
        };
        std::vector<Entry> entries;
        int readError = 0;
        for (;;) {
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end, so only a cleared errno tells them apart.
            errno = 0;
            const struct dirent *e = ::readdir(d);
            if (!e) {
                readError = errno;
                break;
            }
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            entries.push_back(Entry{e->d_name, type_of(e->d_type), std::string()});
        }
        // Each entry's type where the folder did not say it, links
        // followed, and the output folder left out.
        const int fd = ::dirfd(d);
        for (Entry &e : entries) {
            struct stat st;
            // A folder's identity is looked up only if there is an output folder to compare it
            // with; otherwise the type readdir gave saves a system call.
            if (e.type == 0 || (e.type == S_IFDIR && skip_.known)) {
                if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    e.problem = std::strerror(errno);
                    continue;
                }
                if (skip_.is(st)) {
                    // Type 0 with no problem text matches no branch of the last loop, so the
                    // folder is neither listed nor walked.
                    e.type = 0; // the output folder: not an input
                    continue;
                }
                e.type = st.st_mode & S_IFMT;
            }
            if (e.type == S_IFLNK) {
                // Flags of 0 follow the link, so st now describes its target; a link to a regular
                // file is listed under the link's own name.
                if (::fstatat(fd, e.name.c_str(), &st, 0) != 0) {
                    e.problem = errno == ENOENT ? "a symbolic link to nothing: not read"
                                                : std::string("a symbolic link: ") + std::strerror(errno);
                    continue;
                }
                e.type = st.st_mode & S_IFMT;
                // Leaving linked folders alone also keeps a link to a parent folder from making
                // the walk endless.
                if (e.type == S_IFDIR)
                    e.problem = "a symbolic link to a folder: not followed";
                else if (const char *what = not_read(e.type))
                    e.problem = std::string("a symbolic link to ") + what + ": not read";
                continue;
            }
            if (e.type != S_IFDIR && not_read(e.type))
                e.problem = std::string(not_read(e.type)) + ": not read";
        }
        ::closedir(d);
        // In name order, the entries themselves left in place: a sort moves
        // only pointers to them.
        std::vector<const Entry *> order;
        order.reserve(entries.size());
        for (const Entry &e : entries)
            order.push_back(&e);
        // Sorting folder by folder differs from sorting whole paths: for a folder "a" holding "x"
        // beside a file "a.b", the list is a/x, a.b, though '.' sorts before '/'.
        std::sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) { return a->name < b->name; });
        // One trailing slash is dropped since joined adds its own: "docs/" gives "docs/x", and "/"
        // becomes empty and gives "/x". dir must not be empty.
        const std::string_view folderPrefix = dir.back() == '/' ? std::string_view(dir).substr(0, dir.size() - 1) : dir;
        // The folder was closed before this loop, so descending holds no directory stream open per
        // level.
        for (const Entry *e : order) {
            std::string path = joined(folderPrefix, e->name);
            std::string rel = relative.empty() ? e->name : joined(relative, e->name);
            if (!e->problem.empty())
                problem(path, rel, e->problem);
            else if (e->type == S_IFDIR)
                folder(path, rel);
            else if (e->type == S_IFREG)
                out_.push_back(InputEntry{std::move(path), std::move(rel), std::string()});
        }
        // Entries read before the failure have been listed by now; the folder itself follows them
        // as a problem.
        if (readError != 0)
            problem(dir, relative, std::string("cannot read the folder: ") + std::strerror(readError));
    }

    void problem(const std::string &path, const std::string &relative, const std::string &why)
    {
        out_.push_back(InputEntry{path, relative, why});
    }

private:
    std::vector<InputEntry> &out_;
    FolderId skip_;
};

// The last name of a path, trailing slashes aside.
std::string base_name_of(std::string name)
{
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

std::vector<InputEntry> list_inputs(const std::vector<std::string> &names, bool recursive, const std::string &skip)
{
    std::vector<InputEntry> out;
    FolderId skipped;
    struct stat st;
    // stat follows links, so an output folder named through a link is recognised. One that does
    // not exist leaves skipped unknown, and nothing is left out.
    if (!skip.empty() && ::stat(skip.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        skipped = FolderId{true, st.st_dev, st.st_ino};
    Walk walk(out, skipped);
    for (const std::string &name : names) {
        if (name == "-") {
            out.push_back(InputEntry{name, "standard-input", std::string()});
            continue;
        }
        if (::stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            out.push_back(InputEntry{name, base_name_of(name), std::string()}); // opened, or not, as it is
            continue;
        }
        if (!recursive)
            walk.problem(name, base_name_of(name), "is a directory (-r reads the files under it)");
        else
            walk.folder(name, std::string());
    }
    return out;
}

} // namespace enwconv
