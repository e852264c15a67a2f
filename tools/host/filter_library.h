// The filter as a viewing host sees it: a shared object loaded at run time,
// one name looked up (VwGetRtns), and every other entry point reached
// through the table that VwGetRtns fills.
#ifndef ENWHOST_FILTER_LIBRARY_H
#define ENWHOST_FILTER_LIBRARY_H

#include <string>

#include "enwfilter.h"

namespace enwhost {

class FilterLibrary {
public:
    FilterLibrary() = default;
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    // Loads the library at `path`, or, when `path` is empty, the one that
    // belongs to this program: beside the executable (the build tree), then
    // in the installed library directory relative to it, then wherever the
    // dynamic loader finds libenwfilter.so.1.  False with `error` set when
    // no library can be loaded or it lacks VwGetRtns.
    bool load(const std::string &path, std::string &error);

    const VwRtns &rtns() const { return rtns_; }
    const std::string &path() const { return path_; }

private:
    bool open_one(const std::string &path, std::string &error);

    void *handle_ = nullptr;
    VwRtns rtns_{};
    std::string path_;
};

} // namespace enwhost

#endif
