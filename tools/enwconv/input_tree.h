// The inputs of a run as a list of entries: the names given, and with -r
// every entry under the folders among them, walked in name order folder by
// folder (as find -s would list them).
//
// Under a folder only regular files (and symbolic links to them) are read.
// Every other entry is listed too, with the reason it is not read, so that
// it reaches the messages and the report rather than being passed over: a
// folder that cannot be read (by its own path; the walk goes on with the
// rest, as find does), a dangling link, a link to a folder (not followed),
// a FIFO, a socket or a device.  A name given on the command line is read
// whatever it is, as standard input is.
#ifndef ENWCONV_INPUT_TREE_H
#define ENWCONV_INPUT_TREE_H

#include <string>
#include <vector>

namespace enwconv {

struct InputEntry {
    std::string path;     // as given, or the folder given joined with the names under it
    std::string relative; // under a folder given, the path below it; else the name alone
    std::string problem;  // why it is not read; empty for an input to read
};

// The entries of `names` ("-" for standard input).  A folder without
// `recursive` is one entry with its problem.  A folder `skip` (the output
// folder) is left out of the walks, unless it is a folder given itself.
std::vector<InputEntry> list_inputs(const std::vector<std::string> &names, bool recursive,
                                    const std::string &skip = std::string());

} // namespace enwconv

#endif
