// --to odt: an OpenDocument Text package.  The entries, in order: mimetype
// (first and stored, as the package format asks), content.xml (deflated
// and streamed while the document is read), then styles.xml, which holds
// the paragraph and text styles the body used and so comes after it,
// meta.xml and META-INF/manifest.xml.
#include "markup.h"
#include "odf_text.h"
#include "formats.h"
#include "zip_package.h"

namespace enwhost {

namespace {

// Turns document events into a zip package in one pass. The base class hands body events to body_,
// which writes them through bodyOut_ straight into the open content.xml entry and remembers the
// styles they use. start() opens that entry and must run before the first body event, since
// bodyOut_ is null until then; finish() ends it and writes the remaining entries one after
// another.
const char XML_DECLARATION[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class OdtGenerator : public OdfTextGenerator {
public:
    OdtGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : OdfTextGenerator(charset, options), out_(out)
    {
    }
    // Completes the package if end_output() never came. This still writes to out_, so the Writer
    // must outlive the generator.
    ~OdtGenerator() override { finish(); }

private:
    void start() override
    {
        // Both begin_output() and begin_document() lead here; zip_ stays set after finish(), so a
        // later document cannot open a second package.
        if (zip_)
            return;
        zip_.reset(new ZipPackage(out_, options_.helperThreads));
        zip_->add_stored("mimetype", ODF_TEXT_MEDIA_TYPE);
        bodyOut_ = &zip_->begin_entry("content.xml");
        bodyOut_->put(XML_DECLARATION);
        bodyOut_->put(std::string("<office:document-content") + ODF_NAMESPACES + " office:version=\"" + ODF_VERSION +
                      "\">\n<office:body>\n<office:text>\n");
    }

    void finish() override
    {
        // Without a start there is no package to end, and out_ gets nothing from here.
        if (!zip_ || finished_)
            return;
        finished_ = true;
        // Held paragraph ends and open regions belong inside office:text, so they are written
        // before its closing tag.
        body_.close_all(*bodyOut_);
        bodyOut_->put("</office:text>\n</office:body>\n</office:document-content>\n");
        zip_->end_entry();

        Writer &styles = zip_->begin_entry("styles.xml");
        styles.put(XML_DECLARATION);
        styles.put(std::string("<office:document-styles") + ODF_NAMESPACES + " office:version=\"" + ODF_VERSION +
                   "\">\n");
        body_.write_styles(styles);
        styles.put("</office:document-styles>\n");
        zip_->end_entry();

        Writer &meta = zip_->begin_entry("meta.xml");
        meta.put(XML_DECLARATION);
        meta.put(std::string("<office:document-meta") + ODF_NAMESPACES + " office:version=\"" + ODF_VERSION +
                 "\"><office:meta>");
        // The first non-empty document name: with names "" and then "B", the title is "B".
        OdfText::write_meta(meta, title_);
        meta.put("</office:meta></office:document-meta>\n");
        zip_->end_entry();

        Writer &manifest = zip_->begin_entry("META-INF/manifest.xml");
        manifest.put(XML_DECLARATION);
        // The list is fixed text, so an entry added to or dropped from the package must be changed
        // here too.
        manifest.put(std::string("<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
                                 " manifest:version=\"") + ODF_VERSION + "\">\n"
                     " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"" + ODF_VERSION +
                     "\" manifest:media-type=\"" + ODF_TEXT_MEDIA_TYPE + "\"/>\n"
                     " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
                     " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
                     " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
                     "</manifest:manifest>\n");
        zip_->end_entry();
        zip_->finish();
        // Checked after zip_->finish(), so that an error from the closing step is passed on as
        // well.
        if (!zip_->error().empty())
            out_.fail(zip_->error());
    }

    Writer &out_;
    std::unique_ptr<ZipPackage> zip_;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<DocumentListener> make_odt(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new OdtGenerator(out, charset, options));
}

} // namespace enwhost
