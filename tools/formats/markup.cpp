#include "markup.h"

#include <cstdio>

#include "charset.h"

namespace enwconv {

const char TEXT_FONT[] = "Liberation Mono";
const char MARK_UTF8[] = "\xE2\x97\x86";

ParagraphEdges paragraph_edges(const ParagraphLayout &layout)
{
    // The right margin's column is the last one a line may fill.
    int32_t rightEdge = layout.marginRight - layout.indentRight + VW_TWIPS_PER_COLUMN;
    return {layout.indentLeft, PAGE_TEXT_WIDTH - rightEdge, layout.indentFirst - layout.indentLeft};
}

std::string points(int32_t twips)
{
    // A twip is a twentieth of a point: the hundredths are exact.
    long long hundredths = static_cast<long long>(twips) * 5;
    bool negative = hundredths < 0;
    unsigned long long h = negative ? 0ULL - static_cast<unsigned long long>(hundredths)
                                    : static_cast<unsigned long long>(hundredths);
    char buf[32];
    unsigned long long whole = h / 100, frac = h % 100;
    if (frac == 0)
        std::snprintf(buf, sizeof buf, "%s%llu", negative ? "-" : "", whole);
    else if (frac % 10 == 0)
        std::snprintf(buf, sizeof buf, "%s%llu.%llu", negative ? "-" : "", whole, frac / 10);
    else
        std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", whole, frac);
    return buf;
}

namespace {

bool xml_char(uint32_t cp)
{
    if (cp < 0x20)
        return cp == '\t' || cp == '\n' || cp == '\r';
    return cp != 0xFFFE && cp != 0xFFFF;
}

void put_escaped(Writer &out, std::string_view text, bool latin1, bool attribute)
{
    // Plain ASCII goes out as it is; everything else is looked at.
    for_each_code_point(text, latin1, [&](uint32_t cp) {
        switch (cp) {
        case '&': out.put("&amp;", 5); return;
        case '<': out.put("&lt;", 4); return;
        case '>': out.put("&gt;", 4); return;
        case '"':
            if (attribute) {
                out.put("&quot;", 6);
                return;
            }
            break;
        case '\t':
        case '\n':
        case '\r':
            if (attribute) {
                char ref[8];
                int n = std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(cp));
                out.put(ref, static_cast<size_t>(n));
                return;
            }
            break;
        default:
            break;
        }
        if (cp < 0x80 && xml_char(cp)) {
            out.put(static_cast<char>(cp));
            return;
        }
        std::string utf8;
        append_utf8(utf8, xml_char(cp) ? cp : 0xFFFD);
        out.put(utf8);
    });
}

} // namespace

void put_xml_text(Writer &out, std::string_view text, bool latin1) { put_escaped(out, text, latin1, false); }
void put_xml_attr(Writer &out, std::string_view text) { put_escaped(out, text, false, true); }

std::string xml_escaped(std::string_view utf8)
{
    std::string s;
    for_each_code_point(utf8, false, [&](uint32_t cp) {
        switch (cp) {
        case '&': s += "&amp;"; return;
        case '<': s += "&lt;"; return;
        case '>': s += "&gt;"; return;
        case '"': s += "&quot;"; return;
        default: break;
        }
        if (cp < 0x20 && xml_char(cp)) {
            s += "&#" + std::to_string(cp) + ";";
            return;
        }
        append_utf8(s, xml_char(cp) ? cp : 0xFFFD);
    });
    return s;
}

std::string hex_colour(uint32_t rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

} // namespace enwconv
