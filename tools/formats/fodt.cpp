// --to fodt: flat OpenDocument, one XML file written in one pass.  Its
// styles must come before the body, but they are known only once the body
// has been read, so the body is spooled to a temporary file (unlinked at
// once, so nothing is left behind) and copied out after the styles: memory
// stays flat.  Without a temporary file the body is written straight out,
// every paragraph in the base style, and a warning says so.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "markup.h"
#include "odf_text.h"
#include "file_block.h"
#include "generators.h"

namespace enwconv {

namespace {

constexpr size_t COPY_BLOCK = 1 << 16;

class FodtGenerator : public OdfTextGenerator {
public:
    FodtGenerator(Writer &out, const Charset &charset) : OdfTextGenerator(charset), out_(out) {}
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
        if (fd_ >= 0) {
            spool_.reset(new Writer(fd_));
            bodyOut_ = spool_.get();
            return;
        }
        std::fprintf(stderr, "enwconv: fodt: no temporary file (%s): paragraphs written in the base style\n",
                     std::strerror(errno));
        body_.use_base_style_only();
        head(out_, body_);
        bodyOut_ = &out_;
    }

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
        if (spool_) {
            head(out_, body_);
            copy_spool();
        }
        out_.put("</office:text>\n</office:body>\n</office:document>\n");
    }

    void copy_spool()
    {
        if (!spool_->flush()) {
            std::fprintf(stderr, "enwconv: fodt: temporary file: %s\n", std::strerror(spool_->error()));
            return;
        }
        if (::lseek(fd_, 0, SEEK_SET) < 0)
            return;
        char buf[COPY_BLOCK];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    std::fprintf(stderr, "enwconv: fodt: temporary file: %s\n", std::strerror(errno));
                break;
            }
            out_.put(buf, static_cast<size_t>(n));
        }
    }

    Writer &out_;
    int fd_ = -1;
    std::unique_ptr<Writer> spool_;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<DocumentListener> make_fodt(Writer &out, const Charset &charset)
{
    return std::unique_ptr<DocumentListener>(new FodtGenerator(out, charset));
}

} // namespace enwconv
