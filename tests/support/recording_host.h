// A host that installs every output routine and records each call as one
// line of text ("SoChar 65", "SoBreak 1 0"), so that a test reads as "these
// bytes give these calls".  Every call is checked for the User1 and User2
// values the host set.
#ifndef ENW_TESTS_RECORDING_HOST_H
#define ENW_TESTS_RECORDING_HOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "enwfilter.h"
#include "test_block.h"

namespace enwtest {

using Calls = std::vector<std::string>;

class Recorder {
public:
    Calls calls;
    int userMismatches = 0; // calls whose User1 or User2 were not ours
    int unexpectedIds = 0;  // calls on ids the filter never calls
    // The answer to SoBreak(1, 0); the argument is the paragraph's number,
    // counted from 1.  Default: go on (0).
    std::function<int32_t(int paragraph)> breakAnswer;
    // Called inside SoBreak with type 1, before the answer, for tests that
    // take positions there.
    std::function<void()> onParagraphBreak;
    int paragraphs = 0;

    // Installs every routine of ids 1 to 65 and the user values.
    void install(ProcData *proc);

    void record(std::string line) { calls.push_back(std::move(line)); }
    static constexpr intptr_t USER2 = 0x5eed1234;
};

// One document opened through the whole lifecycle on a TestBlock.
class Session {
public:
    explicit Session(std::vector<uint8_t> bytes, uint32_t chunk = UINT32_MAX);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int32_t open(FileInfo *info = nullptr); // VwStreamOpen, then VwStreamSection when accepted
    Calls read();                           // one VwStreamRead; the calls it made
    Calls read_all(int maxCalls = 10000);   // read calls until SoBreak 2; all calls
    SaveData tell();                        // VwStreamTell + VwGetData
    void seek(const SaveData &save);        // VwSetData + VwStreamSeek

    TestBlock block;
    ProcData *proc = nullptr;
    CharStream *stream = nullptr;
    Recorder rec;
};

// Calls of a whole document, from VwStreamOpen to the end of the text,
// through host reads of at most `chunk` bytes; {"refused"} when the header is.
Calls decode(const std::vector<uint8_t> &bytes, uint32_t chunk = UINT32_MAX);

// The calls that open every read call with the default layout.
Calls default_restatement();

// The calls after the default restatement that `all` opens with; a single
// "no default restatement" line when it does not open so.
Calls after_default_restatement(const Calls &all);

// The calls of `a`, then those of `b`.
Calls operator+(Calls a, const Calls &b);

// A readable dump for test failure messages.
std::string join(const Calls &calls);

} // namespace enwtest

#endif
