#include "charset.h"

#include <cerrno>
#include <cstring>

namespace enwhost {

static const char REPLACEMENT[] = "\xEF\xBF\xBD"; // U+FFFD

// A control character would break the line structure of the output (a line
// feed inside a paragraph) or vanish in HTML (a zero byte), so C0 controls
// and DEL are shown as their symbols, U+2400 to U+241F and U+2421.
static bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
static uint32_t control_picture(unsigned char c) { return c == 0x7F ? 0x2421 : 0x2400 + c; }

static void picture_controls(std::string &out, size_t from)
{
    for (size_t i = from; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (!is_control(c))
            continue;
        std::string pic;
        append_utf8(pic, control_picture(c));
        out.replace(i, 1, pic);
        i += pic.size() - 1;
    }
}

// iconv's UTF-8 reader lets some ill-formed sequences through as they are
// (lead bytes F5 to F7, which would be past U+10FFFF): each byte of the
// output from `from` that does not start a well-formed sequence becomes
// U+FFFD, so the text is valid UTF-8 whatever the document holds.
static void keep_valid(std::string &out, size_t from)
{
    const std::string_view tail = std::string_view(out).substr(from);
    if (is_valid_utf8(tail))
        return;
    std::string valid;
    append_valid_utf8(valid, tail);
    out.replace(from, std::string::npos, valid);
}

std::unique_ptr<Charset> Charset::open(const std::string &name, std::string &error)
{
    std::unique_ptr<Charset> cs(new Charset);
    cs->name_ = name;
    if (name == "raw") {
        cs->raw_ = true;
        for (int b = 0; b < 256; ++b)
            cs->table_[b] = Entry{1, {static_cast<char>(b), 0, 0, 0}};
        cs->describe_table();
        return cs;
    }
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "unknown encoding \"" + name + "\" (iconv: " + std::strerror(errno) + ")";
        return nullptr;
    }
    // Each code by itself: a complete character makes a table entry, an
    // undefined one U+FFFD; a code that only starts a sequence makes the
    // code page multi-byte.
    for (int b = 0; b < 256; ++b) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        char outBuf[16];
        char *ip = &in, *op = outBuf;
        size_t il = 1, ol = sizeof outBuf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        size_t len = static_cast<size_t>(op - outBuf);
        if (r == static_cast<size_t>(-1) && errno == EINVAL) {
            cs->single_ = false;
            break;
        }
        if (r == static_cast<size_t>(-1) || len == 0 || len > 4 || !is_valid_utf8(std::string_view(outBuf, len))) {
            cs->table_[b] = Entry{3, {REPLACEMENT[0], REPLACEMENT[1], REPLACEMENT[2], 0}};
            continue;
        }
        std::string utf8(outBuf, len);
        picture_controls(utf8, 0);
        Entry e{static_cast<uint8_t>(utf8.size()), {0, 0, 0, 0}};
        std::memcpy(e.bytes, utf8.data(), utf8.size());
        cs->table_[b] = e;
    }
    iconv_close(cd);
    cs->describe_table();
    return cs;
}

void Charset::describe_table()
{
    unsigned holders[256] = {}; // how many codes' UTF-8 hold each byte
    oneByte_ = wholeSequences_ = true;
    for (int b = 0; b < 256; ++b) {
        const Entry &e = table_[b];
        char padded[sizeof(uint32_t)] = {0, 0, 0, 0};
        std::memcpy(padded, e.bytes, e.len);
        uint32_t bytes;
        std::memcpy(&bytes, padded, sizeof bytes);
        padded_[b] = bytes | static_cast<uint64_t>(e.len) << 32;

        const std::string_view utf8(e.bytes, e.len);
        bool seen[256] = {};
        for (char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            holders[u] += seen[u] ? 0 : 1;
            seen[u] = true;
        }
        oneByte_ = oneByte_ && e.len == 1;
        wholeSequences_ = wholeSequences_ && e.len != 0 && decode_utf8(utf8, 0).length == e.len;
    }
    for (int b = 0; b < 256; ++b) {
        const Entry &e = table_[b];
        alone_[b] = e.len == 1 && static_cast<unsigned char>(e.bytes[0]) == b && holders[b] == 1;
    }
}

Charset::~Charset() = default;

CharsetConverter::CharsetConverter(const Charset &charset) : charset_(charset)
{
    if (!charset.single_byte())
        cd_ = iconv_open("UTF-8", charset.name().c_str());
}

CharsetConverter::~CharsetConverter()
{
    if (cd_ != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd_);
}

void CharsetConverter::convert(const uint8_t *p, size_t n, std::string &out)
{
    if (charset_.single_byte() || cd_ == reinterpret_cast<iconv_t>(-1)) {
        // A multi-byte code page whose conversion could not be opened again
        // (no descriptors left) shows every code as U+FFFD.
        for (size_t i = 0; i < n; ++i) {
            if (charset_.single_byte()) {
                const Charset::Entry &e = charset_.entry(p[i]);
                out.append(e.bytes, e.len);
            } else {
                out += REPLACEMENT;
            }
        }
        return;
    }
    const size_t from = out.size();
    std::string in = carry_;
    carry_.clear();
    in.append(reinterpret_cast<const char *>(p), n);
    char *ip = &in[0];
    size_t il = in.size();
    char buf[4096];
    while (il > 0) {
        char *op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd_, &ip, &il, &op, &ol);
        out.append(buf, static_cast<size_t>(op - buf));
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL) { // cut short: wait for the rest
            carry_.assign(ip, il);
            break;
        }
        out += REPLACEMENT; // EILSEQ: one undefined byte
        ++ip;
        --il;
    }
    keep_valid(out, from);
    picture_controls(out, from);
}

void CharsetConverter::finish(std::string &out)
{
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        return;
    if (!carry_.empty())
        out += REPLACEMENT;
    carry_.clear();
    char buf[64];
    char *op = buf;
    size_t ol = sizeof buf;
    iconv(cd_, nullptr, nullptr, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
}

} // namespace enwhost
