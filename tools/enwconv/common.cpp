#include "common.h"

#include <cstdio>

namespace enwconv {

const char *const PROGRAM = "enwconv";

void complain(const std::string &what, const std::string &cause)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, what.c_str(), cause.c_str());
}

std::string shown_name(const std::string &name) { return name == "-" ? "standard input" : name; }

std::string base_name(const std::string &name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace enwconv
