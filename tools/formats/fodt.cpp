// --to fodt: flat OpenDocument, one XML file written in one pass.  Its
// styles must come before the body, but they are known only once the body
// has been read, so the body is spooled to a temporary file (unlinked at
// once, so nothing is left behind) and copied out after the styles: memory
// stays flat.  Without a temporary file, or when writing or reading it
// back fails, the output fails.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "markup.h"
#include "odf_text.h"
#include "file_block.h"
#include "formats.h"

namespace enwhost {

namespace {

class FodtGenerator : public OdfTextGenerator {
public:
    FodtGenerator(Writer &out, const Charset &charset, const FormatOptions &options)
        : OdfTextGenerator(charset, options), out_(out)
    {
    }
    ~FodtGenerator() override
    {
        finish();
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    void start() override
    {
        if (bodyOut_)
            return;
        fd_ = temporary_file();
        if (fd_ < 0)
            out_.fail(std::string("no temporary file for the body: ") + std::strerror(errno));
        // Without one the body still has somewhere to go, to be dropped.
        spool_.reset(fd_ >= 0 ? new Writer(fd_) : new Writer(discard, nullptr));
        bodyOut_ = spool_.get();
    }

    static int discard(void *, const char *, size_t) { return 0; }

    void head(Writer &out, const OdfText &styles)
    {
        out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document");
        out.put(ODF_NAMESPACES);
        out.put(std::string(" office:version=\"") + ODF_VERSION + "\" office:mimetype=\"" + ODF_TEXT_MEDIA_TYPE +
                "\">\n<office:meta>");
        OdfText::write_meta(out, title_);
        out.put("</office:meta>\n");
        styles.write_styles(out);
        out.put("<office:body>\n<office:text>\n");
    }

    void finish() override
    {
        if (!bodyOut_ || finished_)
            return;
        finished_ = true;
        body_.close_all(*bodyOut_);
        head(out_, body_);
        if (fd_ >= 0)
            copy_spool();
        out_.put("</office:text>\n</office:body>\n</office:document>\n");
    }

    void copy_spool()
    {
        auto failed = [&](int error) { out_.fail(std::string("temporary file: ") + std::strerror(error)); };
        if (!spool_->flush())
            return failed(spool_->write_errno());
        if (const int error = out_.put_file(fd_))
            return failed(error);
    }

    Writer &out_;
    int fd_ = -1;
    std::unique_ptr<Writer> spool_;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<DocumentListener> make_fodt(Writer &out, const Charset &charset, const FormatOptions &options)
{
    return std::unique_ptr<DocumentListener>(new FodtGenerator(out, charset, options));
}

} // namespace enwhost
