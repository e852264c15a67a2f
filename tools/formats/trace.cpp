// One line per output call, in the words of the host interface: the routine
// name and its arguments before User1 and User2 ("SoChar 65",
// "SoTabStop 1 0 0 1440", "SoBreak 1 0"), after a line "# NAME" for each
// document.  In the name, a control character, the backslash and a byte
// that is not part of well-formed UTF-8 are written as escapes (\n, \t, \\,
// \xHH), so a name is always one line of UTF-8 and reads back unchanged.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "formats.h"
#include "utf8.h"

namespace enwhost {

namespace {

class TraceGenerator : public RawListener {
public:
    explicit TraceGenerator(Writer &out) : out_(out) {}

    void begin_document(const DocumentInfo &info) override
    {
        out_.put("# ");
        put_name(info.name);
        out_.put('\n');
    }

    void so_char(int32_t ch) override { line("SoChar", {ch}); }
    void so_special_char(int32_t kind, int32_t code) override { line("SoSpecialChar", {kind, code}); }
    void so_char_attr(int32_t id, int32_t on) override { line("SoCharAttr", {id, on}); }
    void so_char_height(int32_t h) override { line("SoCharHeight", {h}); }
    void so_para_align(int32_t a) override { line("SoParaAlign", {a}); }
    void so_para_indents(int32_t l, int32_t r, int32_t f) override { line("SoParaIndents", {l, r, f}); }
    void so_tabs_begin() override { line("SoTabsBegin"); }
    void so_tab_stop(const TabRecord &t) override { line("SoTabStop", {t.Type, t.Char, t.Reserved, t.Position}); }
    void so_tabs_end() override { line("SoTabsEnd"); }
    void so_para_margins(int32_t l, int32_t r) override { line("SoParaMargins", {l, r}); }
    void so_region(int32_t k, int32_t v) override { line("SoRegion", {k, v}); }
    void so_break(int32_t type) override { line("SoBreak", {type, 0}); }
    void so_section(int32_t s) override { line("SoSection", {s}); }

private:
    void put_name(const std::string &name)
    {
        constexpr unsigned char FIRST_PRINTABLE = 0x20, DEL = 0x7F;
        size_t i = 0;
        while (i < name.size()) {
            const auto c = static_cast<unsigned char>(name[i]);
            const size_t length = decode_utf8(name, i).length;
            const bool plain = length > 1 || (length == 1 && c >= FIRST_PRINTABLE && c != DEL && c != '\\');
            if (plain)
                out_.put(name.data() + i, length);
            else
                put_escape(c);
            i += plain ? length : 1;
        }
    }

    void put_escape(unsigned char c)
    {
        if (c == '\\') {
            out_.put("\\\\", 2);
        } else if (c == '\n') {
            out_.put("\\n", 2);
        } else if (c == '\t') {
            out_.put("\\t", 2);
        } else {
            char hex[8];
            int n = std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out_.put(hex, static_cast<size_t>(n));
        }
    }

    void line(const char *name, std::initializer_list<int32_t> args = {})
    {
        out_.put(name, std::char_traits<char>::length(name));
        char num[16];
        for (int32_t a : args) {
            int n = std::snprintf(num, sizeof num, " %d", static_cast<int>(a));
            out_.put(num, static_cast<size_t>(n));
        }
        out_.put('\n');
    }

    Writer &out_;
};

} // namespace

std::unique_ptr<RawListener> make_trace(Writer &out)
{
    return std::unique_ptr<RawListener>(new TraceGenerator(out));
}

} // namespace enwhost
