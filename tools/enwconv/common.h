// What the parts of enwconv share: its name, its exit statuses and the form
// of its messages.
#ifndef ENWCONV_COMMON_H
#define ENWCONV_COMMON_H

#include <cstdint>
#include <string>

#include "conversion.h"
#include "json_text.h"

namespace enwconv {

using namespace enwhost;

extern const char *const PROGRAM;

// Exit statuses.
constexpr int EXIT_CLEAN = 0;    // every input converted, nothing to warn of
constexpr int EXIT_FAILED = 1;   // some input could not be converted or written
constexpr int EXIT_USAGE = 2;    // the command line is wrong
constexpr int EXIT_WARNINGS = 3; // converted, with warnings (damaged input, a range past the end)

// The exit status of a run that ended so.
int exit_status(ConversionStatus status);

// "enwconv: WHAT: CAUSE" on standard error, one line.
void complain(const std::string &what, const std::string &cause);
// `s` on one line, for messages that hold file names: a control character
// (a newline in a name) is written as an escape (\n, \t, \x1b), so no name
// starts a line of its own.
std::string one_line(const std::string &s);
// A file's name in messages: "standard input" for "-".
std::string shown_name(const std::string &name);
// A file's name alone, without its folders.
std::string base_name(const std::string &name);

} // namespace enwconv

#endif
