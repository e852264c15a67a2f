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

// User2 of the character routine.
struct TextChars {
    Writer *out;
    bool lineOpen = false;
    struct Code {
        char bytes[4]; // the UTF-8 of the code, padded with zeros
        uint32_t len;  // 1 to 4
    } code[256]{};
};

void store_char(TextChars *t, int32_t ch)
{
    TextChars::Code c = t->code[static_cast<uint8_t>(ch)];
    t->out->put_short(c.bytes, c.len);
    t->lineOpen = true;
}

// Out of line, so that the routine below needs no registers saved.
[[gnu::noinline]] int32_t text_char_after_drain(int32_t ch, TextChars *t)
{
    t->out->make_room();
    store_char(t, ch);
    return 0;
}

int32_t text_char(int32_t ch, intptr_t, intptr_t user2)
{
    auto *t = reinterpret_cast<TextChars *>(user2);
    if (__builtin_expect(!t->out->room(), 0))
        return text_char_after_drain(ch, t);
    store_char(t, ch);
    return 0;
}

class TextSink : public Sink {
public:
    TextSink(Writer &out, Charset &cs) : cs_(cs)
    {
        chars_.out = &out;
        if (!cs.single_byte())
            return;
        for (int b = 0; b < 256; ++b) {
            const Charset::Entry &e = cs.entry(static_cast<uint8_t>(b));
            TextChars::Code &c = chars_.code[b];
            for (int i = 0; i < 4; ++i)
                c.bytes[i] = i < e.len ? e.bytes[i] : 0;
            c.len = e.len;
        }
    }

    DirectChar direct_char() override
    {
        if (!cs_.single_byte())
            return {};
        return {text_char, reinterpret_cast<intptr_t>(&chars_)};
    }

    void so_char(int32_t ch) override
    {
        if (cs_.single_byte()) {
            text_char(ch, 0, reinterpret_cast<intptr_t>(&chars_));
            return;
        }
        chars_.lineOpen = true;
        pending_.push_back(static_cast<char>(ch));
        if (pending_.size() >= 4096)
            flush_pending();
    }

    void so_special_char(int32_t kind, int32_t code) override
    {
        chars_.lineOpen = true;
        if (kind == 1 && code == 1) {
            flush_pending();
            out().put('\t');
        }
    }

    void so_break(int32_t type) override
    {
        flush_pending();
        if (type == SO_BREAK_PARAGRAPH || chars_.lineOpen) {
            finish_pending();
            out().put('\n');
            chars_.lineOpen = false;
        }
    }

    void end_document() override { so_break(SO_BREAK_END); }

private:
    Writer &out() { return *chars_.out; }

    void flush_pending()
    {
        if (pending_.empty())
            return;
        converted_.clear();
        cs_.convert(reinterpret_cast<const uint8_t *>(pending_.data()), pending_.size(), converted_);
        out().put(converted_);
        pending_.clear();
    }
    void finish_pending()
    {
        converted_.clear();
        cs_.finish(converted_);
        out().put(converted_);
    }

    Charset &cs_;
    TextChars chars_;
    std::string pending_;   // multi-byte code pages: codes not yet converted
    std::string converted_; // scratch
};

} // namespace

std::unique_ptr<Sink> make_text_sink(Writer &out, Charset &charset)
{
    return std::unique_ptr<Sink>(new TextSink(out, charset));
}

} // namespace enwconv
