// Plain text.  Each paragraph break ends a line; the start and the end of a
// region and the end of the text end the current line if anything is on it,
// so every region starts on a line of its own.  Marker code 10 has no
// character to show; it counts as something on the line.
//
// With a single-byte code page (or raw) the sink installs a character
// routine of its own, which the filter calls for every character: it stores
// the character's UTF-8 straight into the output buffer, from a table made
// once from the code page, with no call through the host record.
#include "sinks.h"

namespace enwconv {

namespace {

// Out of line, so that the routine below needs no registers saved.
[[gnu::noinline]] int32_t text_char_after_drain(int32_t ch, Writer *out)
{
    out->make_room();
    out->put_code(static_cast<uint8_t>(ch));
    return 0;
}

// SoChar with the Writer as User2.
int32_t text_char(int32_t ch, intptr_t, intptr_t user2)
{
    auto *out = reinterpret_cast<Writer *>(user2);
    if (__builtin_expect(!out->room(), 0))
        return text_char_after_drain(ch, out);
    out->put_code(static_cast<uint8_t>(ch));
    return 0;
}

class TextSink : public Sink {
public:
    TextSink(Writer &out, Charset &cs) : out_(out), cs_(cs)
    {
        if (!cs.single_byte())
            return;
        for (int b = 0; b < 256; ++b) {
            const Charset::Entry &e = cs.entry(static_cast<uint8_t>(b));
            out.set_code(static_cast<uint8_t>(b), e.bytes, e.len);
        }
    }

    // Whether anything is on the current line: every character puts at least
    // one byte, so the character routine needs to mark nothing.
    bool line_open() const { return lineOpen_ || out_.count() != lineStart_; }

    bool wants_layout() const override { return false; }

    DirectChar direct_char() override
    {
        if (!cs_.single_byte())
            return {};
        return {text_char, reinterpret_cast<intptr_t>(&out_)};
    }

    void so_char(int32_t ch) override
    {
        if (cs_.single_byte()) {
            text_char(ch, 0, reinterpret_cast<intptr_t>(&out_));
            return;
        }
        lineOpen_ = true;
        pending_.push_back(static_cast<char>(ch));
        if (pending_.size() >= 4096)
            flush_pending();
    }

    void so_special_char(int32_t kind, int32_t code) override
    {
        lineOpen_ = true;
        if (kind == 1 && code == 1) {
            flush_pending();
            out_.put('\t');
        }
    }

    void so_break(int32_t type) override
    {
        flush_pending();
        if (type == SO_BREAK_PARAGRAPH || line_open()) {
            finish_pending();
            out_.put('\n');
            lineOpen_ = false;
            lineStart_ = out_.count();
        }
    }

    void end_document() override { so_break(SO_BREAK_END); }

private:
    void flush_pending()
    {
        if (pending_.empty())
            return;
        converted_.clear();
        cs_.convert(reinterpret_cast<const uint8_t *>(pending_.data()), pending_.size(), converted_);
        out_.put(converted_);
        pending_.clear();
    }
    void finish_pending()
    {
        converted_.clear();
        cs_.finish(converted_);
        out_.put(converted_);
    }

    Writer &out_;
    Charset &cs_;
    bool lineOpen_ = false;             // a tab, a marker or a pending code since the line began
    unsigned long long lineStart_ = 0;  // Writer::count() where the line began
    std::string pending_;   // multi-byte code pages: codes not yet converted
    std::string converted_; // scratch
};

} // namespace

std::unique_ptr<Sink> make_text_sink(Writer &out, Charset &charset)
{
    return std::unique_ptr<Sink>(new TextSink(out, charset));
}

} // namespace enwconv
