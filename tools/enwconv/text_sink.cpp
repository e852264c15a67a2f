// Plain text.  Each paragraph break ends a line; the start and the end of a
// region and the end of the text end the current line if anything is on it,
// so every region starts on a line of its own.  Marker code 10 has no
// character to show; it counts as something on the line.
#include "sinks.h"

namespace enwconv {

namespace {

class TextSink : public Sink {
public:
    TextSink(Writer &out, Charset &cs) : out_(out), cs_(cs) {}

    void so_char(int32_t ch) override
    {
        lineOpen_ = true;
        uint8_t code = static_cast<uint8_t>(ch);
        if (cs_.single_byte()) {
            const Charset::Entry &e = cs_.entry(code);
            if (e.len == 1)
                out_.put(e.bytes[0]);
            else
                out_.put(e.bytes, e.len);
            return;
        }
        pending_.push_back(static_cast<char>(code));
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
        if (type == SO_BREAK_PARAGRAPH || lineOpen_) {
            finish_pending();
            out_.put('\n');
            lineOpen_ = false;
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
    bool lineOpen_ = false;
    std::string pending_;   // multi-byte code pages: codes not yet converted
    std::string converted_; // scratch
};

} // namespace

std::unique_ptr<Sink> make_text_sink(Writer &out, Charset &charset)
{
    return std::unique_ptr<Sink>(new TextSink(out, charset));
}

} // namespace enwconv
