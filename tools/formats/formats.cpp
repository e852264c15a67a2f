// The format registry: one row per format.
#include "formats.h"

namespace enwhost {

// Each format's maker, defined in the format's own file.
std::unique_ptr<DocumentListener> make_text(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_html(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_md(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_json(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_odt(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_fodt(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_docx(Writer &, const Charset &, const FormatOptions &);
std::unique_ptr<DocumentListener> make_rtf(Writer &, const Charset &, const FormatOptions &);

namespace {

// A build without zlib (the viewer's WebAssembly, where none is found) has
// no zip packages: their rows stay, with no maker, so that the names are
// known.
#ifdef ENW_NO_ZIP_PACKAGES
constexpr GeneratorMaker ZIP_MAKER_ODT = nullptr;
constexpr GeneratorMaker ZIP_MAKER_DOCX = nullptr;
#else
// Only this branch names make_odt and make_docx, so a build with ENW_NO_ZIP_PACKAGES links without
// their definitions.
constexpr GeneratorMaker ZIP_MAKER_ODT = make_odt;
constexpr GeneratorMaker ZIP_MAKER_DOCX = make_docx;
#endif

// The row with a null name ends the table, as no count is kept: new rows go above it. A null maker
// marks a format that make_generator cannot serve.
const FormatInfo FORMATS[] = {
    // name, extension, severalDocuments, raw, binary, summary, maker
    {"text", "txt", true, false, false, "plain text, one line per paragraph (the default)", make_text},
    {"html", "html", true, false, false, "one HTML5 page with the layout and the attributes", make_html},
    {"md", "md", true, false, false, "Markdown (CommonMark with GitHub's extensions): bold, italics, strike-through",
     make_md},
    {"json", "json", true, false, false, "every document event with its values, as JSON: one document, or one event a line",
     make_json},
    {"trace", "trace", true, true, false, "one line per output call of the filter, as it was made", nullptr},
    {"odt", "odt", false, false, true, "OpenDocument Text: paragraph styles, spans, regions", ZIP_MAKER_ODT},
    {"fodt", "fodt", false, false, false, "flat OpenDocument Text, one XML file", make_fodt},
    {"docx", "docx", false, false, true, "Office Open XML (Word): paragraph and run properties", ZIP_MAKER_DOCX},
    {"rtf", "rtf", false, false, false, "RTF 1.x in 7-bit text", make_rtf},
    {nullptr, nullptr, false, false, false, nullptr, nullptr},
};

} // namespace

// Callers walk the rows until one whose name is null.
const FormatInfo *all_formats() { return FORMATS; }

// The match is exact and case-sensitive, on the name and not the extension: "md" finds its row,
// "MD" gives null.
const FormatInfo *find_format(std::string_view name)
{
    // The name is tested before the comparison, since a string_view must not be compared with a
    // null pointer.
    for (const FormatInfo *f = FORMATS; f->name; ++f)
        if (name == f->name)
            return f;
    return nullptr;
}

// `out` must outlive the generator: the one from make_fodt, for instance, keeps a reference to it
// and may still write the end of the document from its destructor.
std::unique_ptr<DocumentListener> make_generator(const FormatInfo &format, Writer &out, const Charset &charset,
                                                 const FormatOptions &options)
{
    // A format that find_format knows can still give null here: "trace" in every build, "odt" and
    // "docx" in one without zip packages. Callers need to check the result as well as the name.
    if (format.raw || !format.maker)
        return nullptr;
    return format.maker(out, charset, options);
}

} // namespace enwhost
