// Identification: the builder's documents, the samples and cut documents
// against files of other kinds made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "identify.h"
#include "random_doc.h"

using namespace enwhost;
using enwtest::Bytes;

namespace {

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Identification id_of(const Bytes &b) { return identify_bytes(b.data(), b.size()); }

void put16(Bytes &b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

uint32_t crc32(const Bytes &data)
{
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// A gzip file holding `data` in one stored deflate block.
Bytes gzip_of(const Bytes &data, uint32_t mtime)
{
    Bytes g{0x1f, 0x8b, 8, 0};
    put32(g, mtime);
    g.push_back(0);
    g.push_back(3); // Unix
    g.push_back(1); // the last block, stored
    put16(g, static_cast<unsigned>(data.size()));
    put16(g, static_cast<unsigned>(~data.size() & 0xFFFF));
    g.insert(g.end(), data.begin(), data.end());
    put32(g, crc32(data));
    put32(g, static_cast<uint32_t>(data.size()));
    return g;
}

// A zip archive holding one stored file.
Bytes zip_of(const std::string &name, const Bytes &data)
{
    Bytes z{'P', 'K', 3, 4};
    auto entry = [&](Bytes &b) {
        put16(b, 0); // flags
        put16(b, 0); // stored
        put16(b, 0); // time
        put16(b, 0x1CA3); // date
        put32(b, crc32(data));
        put32(b, static_cast<uint32_t>(data.size()));
        put32(b, static_cast<uint32_t>(data.size()));
        put16(b, static_cast<unsigned>(name.size()));
        put16(b, 0);
    };
    put16(z, 20);
    entry(z);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), data.begin(), data.end());
    const uint32_t central = static_cast<uint32_t>(z.size());
    Bytes c{'P', 'K', 1, 2};
    put16(c, 20);
    put16(c, 20);
    entry(c);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put32(c, 0);
    put32(c, 0);
    c.insert(c.end(), name.begin(), name.end());
    z.insert(z.end(), c.begin(), c.end());
    Bytes end{'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0};
    put32(end, static_cast<uint32_t>(c.size()));
    put32(end, central);
    put16(end, 0);
    z.insert(z.end(), end.begin(), end.end());
    return z;
}

Bytes random_bytes(uint32_t seed, size_t n)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t &x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

std::string repeated(const std::string &s, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

const std::string LETTER_TEXT = "Dear Mr. M\xc3\xbcller,\nThank you for your letter of 28 April. Gr\xc3\xbc\xc3\x9f"
                                "e aus K\xc3\xb6ln \xe2\x80\x94 the spring order ships on Friday.\n";

struct Foreign {
    const char *name;
    Bytes bytes;
};

std::vector<Foreign> foreign_files()
{
    const Bytes letter = bytes_of(repeated(LETTER_TEXT, 3));
    const Bytes longText = bytes_of(repeated(LETTER_TEXT, 2000));
    std::vector<Foreign> files = {
        {"tiny PDF", bytes_of("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type "
                              "/Pages /Kids [] /Count 0 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")},
        {"ZIP", zip_of("letter.txt", letter)},
        {"ZIP of a long text", zip_of("letter.txt", longText)},
        {"gzip", gzip_of(letter, 610000000)},
        {"gzip with no time", gzip_of(longText.size() > 65535 ? Bytes(longText.begin(), longText.begin() + 65535)
                                                              : longText,
                                      0)},
        {"PNG header", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0,
                             0, 0, 1, 0, 8, 6, 0, 0, 0, 0x5c, 0x72, 0xa8, 0x66}},
        // A program whose bytes do not move with this build: the cmake that
        // builds it.  The test's own executable will not do, since a
        // program's bytes can walk as records of text and read as a damaged
        // document, and they change with every build.
        {"ELF (cmake)", read_file(ENW_CMAKE_COMMAND)},
        {"RTF", bytes_of("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times New Roman;}}\\f0\\fs24 Dear Mr. "
                         "M\\'fcller,\\par Thank you for your letter.\\par}")},
        {"HTML", bytes_of("<!DOCTYPE html>\n<html><head><title>Letter</title></head><body><p>Dear Mr. "
                          "M&uuml;ller,</p></body></html>\n")},
        {"HTML without doctype", bytes_of("<html>" + repeated("<p>Thank you for your letter.</p>\n", 2000) +
                                          "</html>\n")},
        {"UTF-8 text", letter},
        {"long UTF-8 text", longText},
        // A zip package (enwconv's own odt) whose local header passes the
        // header check and whose first records hold a few bytes of no text.
        {"zip package", read_file(std::string(ENW_EXAMPLES_DIR) + "/letter.odt")},
        {"all zeros", Bytes(4096, 0)},
        // Records of no text to an end-of-text record, then other data: a
        // program's bytes can walk so.
        {"no text before an end, then data", [] {
             Bytes b = enwtest::DocBuilder(6, 63).line(0, {}).line(0, {}).end_of_text().bytes();
             const Bytes rest = random_bytes(7, 65536);
             b.insert(b.end(), rest.begin(), rest.end());
             return b;
         }()},
        {"many zeros", Bytes(1 << 20, 0)},
    };
    for (uint32_t seed = 1; seed <= 40; ++seed)
        files.push_back({"random bytes", random_bytes(seed, seed % 2 ? 4096 : 300000)});
    // Random bytes behind a header the filter accepts, its first record
    // right after it.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes b = random_bytes(seed, 65536);
        b[3] = 6;
        b[4] = 0;
        b[5] = 0;
        files.push_back({"random bytes, accepted header", b});
    }
    return files;
}

TEST(Identify, FilesOfOtherKindsAreNotDocuments)
{
    for (const Foreign &f : foreign_files()) {
        Identification id = id_of(f.bytes);
        EXPECT_EQ(id.verdict, Verdict::NotDocument)
            << f.name << " (" << f.bytes.size() << " bytes): " << verdict_name(id.verdict) << ": "
            << (id.reasons.empty() ? "" : id.reasons[0]);
        EXPECT_FALSE(id.reasons.empty()) << f.name;
        EXPECT_LE(id.bytesRead, f.bytes.size() + 65536) << f.name;
    }
}

// Every document the builder writes is accepted.  Most are read to their
// end-of-text record; in some a record the filter reads past (flags that
// send its body to the header step) swallows that record, and the reading
// runs to the end of the data: damaged, as the filter reads it.
TEST(Identify, EveryBuilderDocumentIsAccepted)
{
    int documents = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        Bytes doc = enwtest::random_document(seed, static_cast<int>(seed % 80));
        Identification id = id_of(doc);
        ASSERT_NE(id.verdict, Verdict::NotDocument) << "seed " << seed << ": " << id.reasons[0];
        EXPECT_EQ(id.size, doc.size());
        if (id.verdict == Verdict::Document) {
            ++documents;
            EXPECT_EQ(id.endAt, doc.size()) << "seed " << seed;
            EXPECT_EQ(id.trailing, 0u);
        } else {
            EXPECT_EQ(id.dataEnd, doc.size()) << "seed " << seed;
        }
    }
    EXPECT_GT(documents, 500);
}

// The samples, whole and cut: a cut after the first records is damaged,
// with the end of the data where the cut is; bytes added after the end of
// the text are damage too.
TEST(Identify, SamplesWholeCutAndWithBytesAfterTheEnd)
{
    for (const char *name : {"letter.enw", "report.enw"}) {
        const Bytes doc = read_file(std::string(ENW_EXAMPLES_DIR) + "/" + name);
        ASSERT_FALSE(doc.empty()) << name;
        Identification whole = id_of(doc);
        EXPECT_EQ(whole.verdict, Verdict::Document) << name;
        EXPECT_GT(whole.textLength, 100u) << name;
        for (size_t n = 40; n < doc.size(); ++n) {
            Identification cut = id_of(Bytes(doc.begin(), doc.begin() + static_cast<long>(n)));
            EXPECT_EQ(cut.verdict, Verdict::Damaged) << name << " cut at " << n;
            EXPECT_FALSE(cut.endReached);
            EXPECT_EQ(cut.dataEnd, n) << name << " cut at " << n;
        }
        Bytes longer = doc;
        longer.insert(longer.end(), {'x', 'y', 'z'});
        Identification after = id_of(longer);
        EXPECT_EQ(after.verdict, Verdict::Damaged) << name;
        EXPECT_EQ(after.trailing, 3u);
        EXPECT_EQ(after.endAt, doc.size());
    }
    Identification cut = id_of(read_file(std::string(ENW_EXAMPLES_DIR) + "/cut.enw"));
    EXPECT_EQ(cut.verdict, Verdict::Damaged);
}

// Headers the filter refuses, and those too short to be one.
TEST(Identify, Headers)
{
    struct Case {
        Bytes bytes;
        Verdict verdict;
    };
    const Case cases[] = {
        {{}, Verdict::NotDocument},
        {{'E', 'W', 'P'}, Verdict::NotDocument},
        {enwtest::DocBuilder(6, 64).end_of_text().bytes(), Verdict::NotDocument},
        {enwtest::DocBuilder(6, 63).end_of_text().bytes(), Verdict::Document},
        {enwtest::DocBuilder(528).line(4, enwtest::text("Far in.")).end_of_text().bytes(), Verdict::Document},
        {Bytes{'E', 'W', 'P', 0x10, 0x02, 0}, Verdict::NotDocument}, // the first record past the end
    };
    for (const Case &c : cases)
        EXPECT_EQ(id_of(c.bytes).verdict, c.verdict) << c.bytes.size() << " bytes";
}

// The text counts of a document longer than the walk's window, with each
// of its codes in turn across the window's edge: a code counts once, by
// the character it stands for, wherever it lies.
TEST(Identify, CodesAcrossTheWindowCountOnce)
{
    using namespace enwtest;
    // 15 text bytes, 13 of them plausible and 12 ASCII, in 25 bytes.
    const Bytes pattern = text("ab\t") + repeat(3, '.') + repeat(2, 0x01) + text("\xe9") + attr(ATTR_ID2) +
                          escape4(241, 1, 2) + indent(4) + Bytes{0x7f} + Bytes{0} + text("cdefg");
    constexpr uint64_t TEXT = 15, PLAUSIBLE = 13, ASCII = 12, LINES = 12000; // past 256 KiB
    for (size_t shift = 0; shift < pattern.size() + 2; ++shift) {
        DocBuilder doc;
        doc.line(FLAGS_PARA_END, text(std::string(shift + 1, 'x')));
        for (uint64_t i = 0; i < LINES; ++i)
            doc.line(FLAGS_SOFT, pattern);
        const Identification id = id_of(doc.end_of_text().bytes());
        EXPECT_EQ(id.verdict, Verdict::Document) << "shift " << shift;
        const uint64_t text = LINES * TEXT + shift + 1;
        EXPECT_EQ(id.textLength, text) << "shift " << shift;
        EXPECT_DOUBLE_EQ(id.plausibleShare, static_cast<double>(LINES * PLAUSIBLE + shift + 1) / text);
        EXPECT_DOUBLE_EQ(id.asciiShare, static_cast<double>(LINES * ASCII + shift + 1) / text);
    }
}

// Ruler lines past the walk's window, each byte of one in turn at the
// window's edge: the walk reads each whole, repeat codes included, and
// comes to the end-of-text record.
TEST(Identify, RulerLinesAcrossTheWindow)
{
    using namespace enwtest;
    const Bytes rulerText = text("L--") + repeat(12, '-') + text("T---R");
    constexpr uint64_t LINES = 9000; // past 256 KiB
    const size_t lineSize = DocBuilder().ruler(rulerText).bytes().size();
    for (size_t shift = 0; shift < lineSize + 2; ++shift) {
        DocBuilder doc;
        doc.line(FLAGS_PARA_END, text(std::string(shift + 1, 'x')));
        for (uint64_t i = 0; i < LINES; ++i)
            doc.ruler(rulerText);
        const Bytes bytes = doc.end_of_text().bytes();
        const Identification id = id_of(bytes);
        EXPECT_EQ(id.verdict, Verdict::Document) << "shift " << shift;
        EXPECT_EQ(id.endAt, bytes.size()) << "shift " << shift;
        EXPECT_EQ(id.records, LINES + 2) << "shift " << shift;
        EXPECT_EQ(id.textLength, shift + 1) << "shift " << shift;
    }
    // A ruler whose last code, a repeat, reads past its text, cut at each
    // byte: the data ends where it is cut.
    DocBuilder doc;
    doc.line(FLAGS_PARA_END, text("Before the ruler."));
    const size_t rulerAt = doc.bytes().size();
    const uint8_t repeatCode = repeat(1, '-').front();
    doc.ruler(text("L----R") + Bytes{repeatCode});
    const Bytes whole = doc.bytes();
    for (size_t n = rulerAt + 1; n < whole.size(); ++n) {
        const Identification cut = id_of(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        EXPECT_EQ(cut.verdict, Verdict::Damaged) << "cut at " << n;
        EXPECT_EQ(cut.dataEnd, n) << "cut at " << n;
    }
}

// The look takes the text from its window many bytes at a time, and near
// the window's edge a code at a time: a routine that gives three bytes a
// call keeps every code at the edge.  Both ways count the same over builder
// documents, whole and damaged, and over records of text made of codes and
// characters of every kind at random.
TEST(Identify, TextCountsTheSameAtTheWindowsEdgeAsWithin)
{
    using namespace enwtest;
    std::vector<Bytes> docs;
    for (uint32_t seed = 1; seed <= 300; ++seed)
        docs.push_back(random_document(seed, static_cast<int>(seed % 60), seed % 4 == 0));
    std::mt19937 random(19);
    const Bytes codes[] = {repeat(3, '.'), repeat(2, 0xe9), repeat(1, 0x01), attr(ATTR_ID2), escape4(241, 1, 2),
                           indent(4), Bytes{0}, Bytes{0x7f}, Bytes{0xff}, Bytes{'\t'}, Bytes{0x1b}, text("ab")};
    for (int d = 0; d < 100; ++d) {
        DocBuilder doc;
        for (int line = 0; line < 40; ++line) {
            Bytes t;
            while (t.size() < 200) {
                const Bytes &piece = codes[random() % std::size(codes)];
                t.insert(t.end(), piece.begin(), piece.end());
            }
            doc.line(line % 5 == 4 ? FLAGS_PARA_END : FLAGS_SOFT, t);
        }
        docs.push_back(doc.end_of_text().bytes());
    }
    struct Source {
        const Bytes *bytes;
    };
    auto threeAtATime = [](void *context, uint64_t at, void *buffer, size_t count) -> long {
        const Bytes &b = *static_cast<Source *>(context)->bytes;
        if (at >= b.size())
            return 0;
        const size_t n = std::min({count, b.size() - static_cast<size_t>(at), size_t{3}});
        std::memcpy(buffer, b.data() + at, n);
        return static_cast<long>(n);
    };
    uint64_t text = 0;
    for (size_t k = 0; k < docs.size(); ++k) {
        Source src{&docs[k]};
        const Identification within = id_of(docs[k]);
        const Identification atEdge = identify(threeAtATime, &src, docs[k].size());
        SCOPED_TRACE(testing::Message() << "document " << k);
        text += within.textLength;
        EXPECT_EQ(within.textLength, atEdge.textLength);
        EXPECT_EQ(within.plausibleShare, atEdge.plausibleShare);
        EXPECT_EQ(within.asciiShare, atEdge.asciiShare);
        EXPECT_EQ(within.verdict, atEdge.verdict);
        EXPECT_EQ(within.reasons, atEdge.reasons);
        EXPECT_EQ(within.records, atEdge.records);
        EXPECT_EQ(within.endAt, atEdge.endAt);
    }
    EXPECT_GT(text, 100 * 40 * 50u); // the random records' text alone
}

// Through a routine of the caller's, with the size unknown: the same
// verdict, and the bytes after the end counted.
TEST(Identify, ThroughAReadRoutine)
{
    Bytes doc = enwtest::random_document(7, 40);
    doc.insert(doc.end(), 70000, 'x');
    struct Source {
        const Bytes *bytes;
        int calls = 0;
    } src{&doc};
    auto readAt = [](void *context, uint64_t at, void *buffer, size_t count) -> long {
        auto *s = static_cast<Source *>(context);
        ++s->calls;
        if (at >= s->bytes->size())
            return 0;
        size_t n = std::min(count, s->bytes->size() - static_cast<size_t>(at));
        std::memcpy(buffer, s->bytes->data() + at, n);
        return static_cast<long>(n);
    };
    Identification id = identify(readAt, &src);
    EXPECT_EQ(id.verdict, Verdict::Damaged);
    EXPECT_EQ(id.trailing, 70000u);
    EXPECT_TRUE(id.sizeKnown);
    EXPECT_EQ(id.size, doc.size());
    auto failing = [](void *, uint64_t at, void *, size_t) -> long { return at == 0 ? -1 : 0; };
    Identification bad = identify(failing, nullptr);
    EXPECT_EQ(bad.verdict, Verdict::NotDocument);
    EXPECT_EQ(bad.confidence, 0);
}

} // namespace
