// The format registry.
#include "formats.h"

#include "generators.h"

namespace enwconv {

namespace {

const FormatInfo FORMATS[] = {
    // name, extension, severalDocuments, raw, binary, summary
    {"text", "txt", true, false, false, "plain text, one line per paragraph (the default)"},
    {"html", "html", true, false, false, "one HTML5 page with the layout and the attributes"},
    {"md", "md", true, false, false, "Markdown (CommonMark with GitHub's extensions): bold, italics, strike-through"},
    {"json", "json", true, false, false, "every document event with its values, as JSON (see --json-lines)"},
    {"trace", "trace", true, true, false, "one line per output call of the filter, as it was made"},
    {"odt", "odt", false, false, true, "OpenDocument Text: paragraph styles, spans, sections"},
    {"fodt", "fodt", false, false, false, "flat OpenDocument Text, one XML file"},
    {"docx", "docx", false, false, true, "Office Open XML (Word): paragraph and run properties"},
    {"rtf", "rtf", false, false, false, "RTF 1.x in 7-bit text"},
    {nullptr, nullptr, false, false, false, nullptr},
};

using Maker = std::unique_ptr<DocumentListener> (*)(Writer &, const Charset &);

// The generator of each format of FORMATS, at the same index; the trace has none.
std::unique_ptr<DocumentListener> make_json_document(Writer &out, const Charset &charset)
{
    return make_json(out, charset, false);
}

const Maker MAKERS[] = {make_text, make_html, make_md, make_json_document, nullptr, make_odt, make_fodt, make_docx, make_rtf};
static_assert(sizeof MAKERS / sizeof MAKERS[0] + 1 == sizeof FORMATS / sizeof FORMATS[0], "a maker per format");

} // namespace

const FormatInfo *all_formats() { return FORMATS; }

const FormatInfo *find_format(std::string_view name)
{
    for (const FormatInfo *f = FORMATS; f->name; ++f)
        if (name == f->name)
            return f;
    return nullptr;
}

std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset)
{
    const FormatInfo *known = format.name ? find_format(format.name) : nullptr;
    if (!known || !MAKERS[known - FORMATS])
        return nullptr;
    return MAKERS[known - FORMATS](out, charset);
}

std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset,
                                                 const FormatOptions &options)
{
    if (options.jsonLines && format.name && std::string_view(format.name) == "json")
        return make_json(out, charset, true);
    return make_generator(format, out, charset);
}

} // namespace enwconv
