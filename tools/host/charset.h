// The 8-bit character codes of a document turned into UTF-8.  The filter
// passes codes on unchanged; the code page is the host's choice.
//
// A single-byte code page (CP437, the default, and most others) becomes a
// 256-entry table, built once from iconv, so each character costs a table
// look-up.  A multi-byte one (Shift_JIS, UTF-8, ...) is converted with iconv
// a run of bytes at a time, by a CharsetConverter of each reading's own.
// "raw" passes the bytes on as they are.  A byte the code page does not
// define becomes U+FFFD, so no character is dropped.
//
// A Charset does not change once open, so readings on several threads may
// share one.
#ifndef ENWHOST_CHARSET_H
#define ENWHOST_CHARSET_H

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>

#include "utf8.h"

namespace enwhost {

class Charset {
public:
    // Opens the code page `name` ("raw" for none); null with `error` set when
    // iconv does not know it.
    static std::unique_ptr<Charset> open(const std::string &name, std::string &error);
    ~Charset();
    Charset(const Charset &) = delete;
    Charset &operator=(const Charset &) = delete;

    bool raw() const { return raw_; }
    bool single_byte() const { return single_; }

    // Table mode (single_byte()): the UTF-8 of one code, 1 to 4 bytes.  In
    // raw mode the entry is the byte itself.
    struct Entry {
        uint8_t len;
        char bytes[4];
    };
    const Entry &entry(uint8_t code) const { return table_[code]; }

    // The same table as words, for a store of fixed size: each code's UTF-8
    // padded with zeros in the low four bytes, its length in the high half.
    const uint64_t *padded_entries() const { return padded_; }
    // What the table is like, found once: every code's UTF-8 is one byte;
    // every code's UTF-8 is one whole UTF-8 sequence; the byte `b` is code
    // b's UTF-8 by itself and is part of no other code's.
    bool one_byte_entries() const { return oneByte_; }
    bool whole_sequence_entries() const { return wholeSequences_; }
    bool stands_alone(uint8_t b) const { return alone_[b]; }

    // The iconv name the code page was opened by ("raw" for none).
    const std::string &name() const { return name_; }

private:
    Charset() = default;
    void describe_table();

    std::string name_;
    bool raw_ = false;
    bool single_ = true;
    Entry table_[256]{};
    uint64_t padded_[256]{};
    bool oneByte_ = false, wholeSequences_ = false;
    bool alone_[256]{};
};

// The conversion of one document's codes.  In multi-byte mode a sequence
// cut at the end of the bytes given is kept and completed by the next call,
// so each reading needs a converter of its own.
class CharsetConverter {
public:
    explicit CharsetConverter(const Charset &charset);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter &) = delete;
    CharsetConverter &operator=(const CharsetConverter &) = delete;

    // Appends the UTF-8 of `n` codes to `out`.
    void convert(const uint8_t *p, size_t n, std::string &out);
    // Turns a sequence left cut into U+FFFD and resets the conversion.
    void finish(std::string &out);

private:
    const Charset &charset_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1); // multi-byte mode only
    std::string carry_;
};

} // namespace enwhost

#endif
