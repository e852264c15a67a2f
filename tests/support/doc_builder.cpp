/*
 * Builds document bytes by appending to out_: the constructor writes the six-byte header, and the
 * record methods then put header bytes and body at the end, most of them through raw. The returned
 * reference lets calls be chained. Flags or bodies that break a checked limit throw
 * std::invalid_argument. The order of records is the caller's to keep, and a continuation must be
 * given the flags of the header it follows.
 */
#include "doc_builder.h"

#include <cstdio>
#include <stdexcept>

namespace enwtest {

// Throws rather than truncating, so that a count of 256 cannot become 0 unnoticed.
static uint8_t byte_of(int v)
{
    if (v < 0 || v > 255)
        throw std::invalid_argument("byte out of range");
    return static_cast<uint8_t>(v);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes repeat(int count, int ch) { return {244, byte_of(count), byte_of(ch)}; }
Bytes indent(int count) { return {245, byte_of(count)}; }
Bytes attr(int attributeByte) { return {248, byte_of(attributeByte)}; }
Bytes escape4(int sub, int op1, int op2) { return {248, byte_of(sub), byte_of(op1), byte_of(op2)}; }

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tells whether a header with these flags goes without a text-length byte: true for 0 or any of
// bits 2, 4 and 32. So 36 gives true, while 8, 16 and 80 give false.
static bool whole_body_is_text(uint8_t flags) { return flags == 0 || (flags & (2 | 4 | 32)) != 0; }

DocBuilder::DocBuilder(uint16_t firstRecord, uint8_t check)
{
    out_ = {'E', 'W', 'P', static_cast<uint8_t>(firstRecord & 0xFF), static_cast<uint8_t>(firstRecord >> 8),
            check};
    // A firstRecord below 6 is stored as given but adds no padding, since resizing would cut the
    // header.
    if (firstRecord > out_.size())
        out_.resize(firstRecord, 0);
}

DocBuilder &DocBuilder::raw(const Bytes &b)
{
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}

DocBuilder &DocBuilder::raw(std::initializer_list<int> b)
{
    for (int v : b)
        out_.push_back(byte_of(v));
    return *this;
}

DocBuilder &DocBuilder::plain(const Bytes &body)
{
    if (body.size() > 255)
        throw std::invalid_argument("plain line longer than 255 bytes");
    // A length byte followed by 255 would look like the flags and 255 that open a flagged header.
    if (!body.empty() && body[0] == 255)
        throw std::invalid_argument("a plain line's first text byte cannot be 255");
    out_.push_back(static_cast<uint8_t>(body.size()));
    return raw(body);
}

DocBuilder &DocBuilder::line(uint8_t flags, const Bytes &body)
{
    // The limit is 254 because a length of 255 selects the form that line255 writes.
    if (body.size() > 254)
        throw std::invalid_argument("line body longer than 254 bytes");
    if (!body.empty() && !whole_body_is_text(flags))
        throw std::invalid_argument("these flags need a text-length byte");
    if (flags & 1)
        throw std::invalid_argument("bit 1 makes a skip header");
    raw({flags, 255, static_cast<int>(body.size())});
    return raw(body);
}

DocBuilder &DocBuilder::line_with_trailing(uint8_t flags, const Bytes &txt, const Bytes &trailing)
{
    if (whole_body_is_text(flags) || (flags & 1))
        throw std::invalid_argument("these flags take no text-length byte");
    // The length byte counts the text-length byte too: 3 text bytes and 11 trailing ones give L =
    // 15 and T = 3. Hence the limit of 253, which keeps L at 254 or less.
    size_t lineLen = txt.size() + trailing.size();
    if (lineLen > 253 || txt.size() > 255)
        throw std::invalid_argument("record too long");
    raw({flags, 255, static_cast<int>(lineLen + 1), static_cast<int>(txt.size())});
    raw(txt);
    return raw(trailing);
}

DocBuilder &DocBuilder::line255(uint8_t flags, const Bytes &body)
{
    if (flags & 1)
        throw std::invalid_argument("bit 1 makes a skip header");
    raw({flags, 255, 255});
    if (flags & 2) {
        if (body.size() > 255)
            throw std::invalid_argument("body longer than 255 bytes");
        Bytes padded = body;
        padded.resize(255, 0);
        return raw(padded);
    }
    if (body.size() > 254 || body.empty() || body[0] == 255)
        throw std::invalid_argument("body must be 1 to 254 bytes, not starting with 255");
    out_.push_back(static_cast<uint8_t>(body.size()));
    // T and the 254 padded bytes together fill the 255 that L announces.
    Bytes padded = body;
    padded.resize(254, 0);
    return raw(padded);
}

DocBuilder &DocBuilder::continuation(uint8_t carriedFlags, const Bytes &txt, const Bytes &trailing)
{
    size_t bodyLen = txt.size() + trailing.size();
    // An empty body has no text-length byte whatever the flags, so a single zero length is
    // written.
    if (whole_body_is_text(carriedFlags) || bodyLen == 0) {
        if (!trailing.empty())
            throw std::invalid_argument("these flags take no trailing bytes");
        if (txt.size() > 255)
            throw std::invalid_argument("continuation longer than 255 bytes");
        out_.push_back(static_cast<uint8_t>(txt.size()));
        return raw(txt);
    }
    if (bodyLen > 254)
        throw std::invalid_argument("continuation longer than 254 bytes");
    out_.push_back(static_cast<uint8_t>(bodyLen + 1));
    out_.push_back(static_cast<uint8_t>(txt.size()));
    raw(txt);
    return raw(trailing);
}

DocBuilder &DocBuilder::skip(uint8_t flags, const Bytes &body)
{
    flags |= 1;
    raw({flags, 255});
    return skip_continuation(flags, body);
}

DocBuilder &DocBuilder::skip_continuation(uint8_t carriedFlags, const Bytes &body)
{
    size_t n = body.size();
    // Bit 8 widens the length to two bytes, low first: 300 is written as 44, 1.
    if (carriedFlags & 8) {
        if (n > 32767)
            throw std::invalid_argument("skip body too long");
        raw({static_cast<int>(n & 0xFF), static_cast<int>(n >> 8)});
    } else {
        if (n > 255)
            throw std::invalid_argument("skip body longer than 255 bytes needs bit 8");
        out_.push_back(static_cast<uint8_t>(n));
    }
    return raw(body);
}

DocBuilder &DocBuilder::ruler(const Bytes &rt, bool apply, uint8_t flags, const Bytes &extra)
{
    // With 20 bytes of ruler text and no extra, T is 21 for the added '[', 11 bytes trail, and L
    // is 33.
    Bytes trailing(10, 0);
    trailing.push_back(apply ? 0 : 1);
    trailing.insert(trailing.end(), extra.begin(), extra.end());
    Bytes txt{'['};
    txt.insert(txt.end(), rt.begin(), rt.end());
    return line_with_trailing(flags, txt, trailing);
}

DocBuilder &DocBuilder::marker(int code, const Bytes &txt, uint8_t flags, const Bytes &extra)
{
    Bytes trailing(10, 0);
    trailing.push_back(byte_of(code));
    trailing.insert(trailing.end(), extra.begin(), extra.end());
    return line_with_trailing(flags, txt, trailing);
}

DocBuilder &DocBuilder::end_of_text(uint8_t flags)
{
    return raw({flags, 255, 255, 255});
}

DocBuilder &DocBuilder::paragraph(const std::vector<Bytes> &lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        line(i + 1 == lines.size() ? FLAGS_PARA_END : FLAGS_SOFT, lines[i]);
    return *this;
}

Bytes ruler_text(int left, int right, const std::vector<int> &tabs, bool justify)
{
    // Columns run from 0 to right, so left and the tabs must lie in that range. The right mark is
    // written last and replaces a tab stop in the same column.
    Bytes rt(static_cast<size_t>(right + 1), '-');
    rt[static_cast<size_t>(left)] = 'L';
    for (int t : tabs)
        rt[static_cast<size_t>(t)] = 'T';
    rt[static_cast<size_t>(right)] = justify ? 'J' : 'R';
    return rt;
}

bool write_file(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even after a short write, and counts a failed close as failure, since
    // buffered bytes may be written out only then.
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok)
        std::perror(path.c_str());
    return ok;
}

} // namespace enwtest
