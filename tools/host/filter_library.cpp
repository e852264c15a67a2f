#include "filter_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#ifndef ENWCONV_LIBDIR_FROM_BINDIR
#define ENWCONV_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace enwhost {

static const char LIBRARY_NAME[] = "libenwfilter.so.1";

FilterLibrary::~FilterLibrary()
{
    if (handle_)
        dlclose(handle_);
}

static std::string executable_dir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool FilterLibrary::open_one(const std::string &path, std::string &error)
{
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        error = e ? e : ("cannot load " + path);
        return false;
    }
    // The one name a host looks up; dlsym hands back an object address,
    // turned into the entry point's type through its integer value.
    void *sym = dlsym(h, "VwGetRtns");
    if (!sym) {
        error = path + ": no VwGetRtns entry point";
        dlclose(h);
        return false;
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(reinterpret_cast<uintptr_t>(sym));
    rtns_ = VwRtns{};
    getRtns(&rtns_, VW_RTNS_COUNT);
    handle_ = h;
    path_ = path;
    return true;
}

bool FilterLibrary::load(const std::string &path, std::string &error)
{
    if (!path.empty()) {
        // A name without a slash would be searched for on the loader's path;
        // --filter means this very file.
        std::string p = path.find('/') == std::string::npos ? "./" + path : path;
        return open_one(p, error);
    }
    std::vector<std::string> candidates;
    std::string dir = executable_dir();
    if (!dir.empty()) {
        candidates.push_back(dir + "/" + LIBRARY_NAME);
        candidates.push_back(dir + "/" ENWCONV_LIBDIR_FROM_BINDIR "/" + LIBRARY_NAME);
    }
    for (const std::string &c : candidates)
        if (access(c.c_str(), F_OK) == 0)
            return open_one(c, error);
    return open_one(LIBRARY_NAME, error);
}

} // namespace enwhost
