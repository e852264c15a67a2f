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

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace enwconv
