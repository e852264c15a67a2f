/*
 * Maps conversion statuses to process exit codes and prepares names and messages for standard
 * error. complain escapes both of its parts through one_line, so callers pass raw file names and
 * system messages and still get a single line.
 */
#include "common.h"

#include <cstdio>

namespace enwconv {

const char *const PROGRAM = "enwconv";

int exit_status(ConversionStatus status)
{
    switch (status) {
    case ConversionStatus::Converted: return EXIT_CLEAN;
    case ConversionStatus::ConvertedWithWarnings: return EXIT_WARNINGS;
    case ConversionStatus::Failed: break;
    }
    return EXIT_FAILED;
}

void complain(const std::string &what, const std::string &cause)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, one_line(what).c_str(), one_line(cause).c_str());
}

std::string one_line(const std::string &s)
{
    constexpr unsigned char FIRST_PRINTABLE = 0x20, DEL = 0x7f;
    std::string out;
    // Taken as unsigned, so bytes from 0x80 up, as in UTF-8 names, are kept; as negative signed
    // values they would fail the comparison and be escaped.
    for (unsigned char c : s) {
        if (c >= FIRST_PRINTABLE && c != DEL) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string shown_name(const std::string &name) { return name == "-" ? "standard input" : name; }

std::string base_name(const std::string &name)
{
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace enwconv
