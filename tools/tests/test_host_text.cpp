// The host's text helpers: the UTF-8 decoder, JSON strings and names, and
// the code page's text kept valid UTF-8 for any bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "charset.h"
#include "json_text.h"
#include "utf8.h"

using namespace enwhost;

namespace {

TEST(Utf8, TellsWellFormedSequencesFromIllFormedOnes)
{
    struct Case {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"plain ASCII", true},
        {"\xC3\xA9", true},                 // U+00E9
        {"\xE2\x82\xAC", true},             // U+20AC
        {"\xF0\x9F\x98\x80", true},         // U+1F600
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last
        {"\xEF\xBF\xBD", true},             // U+FFFD itself
        {"\xF4\x90\x80\x80", false},        // past U+10FFFF
        {"\xF5\x80\x80\x80", false},        // lead bytes F5 to FF
        {"\xF7\xBF\xBF\xBF", false},
        {"\xFF", false},
        {"\xC0\x80", false},                // overlong forms
        {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},            // surrogates
        {"\xED\xBF\xBF", false},
        {"\xE2\x82", false},                // cut short
        {"\x80", false},                    // a lone continuation byte
        {"\xC3\x28", false},                // a continuation byte missing
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, EachIllFormedByteBecomesOneReplacementCharacter)
{
    std::string out;
    append_valid_utf8(out, "a\xF5\x80z\xC3\xA9\xED\xA0\x80");
    EXPECT_EQ(out, "a\xEF\xBF\xBD\xEF\xBF\xBDz\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    for (uint32_t cp : {0x41u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, LAST_CODE_POINT}) {
        std::string one;
        append_utf8(one, cp);
        EXPECT_EQ(decode_utf8(one, 0).codePoint, cp);
        EXPECT_EQ(decode_utf8(one, 0).length, one.size());
    }
}

TEST(Utf8, TheLengthInCharactersCountsEveryLeadByte)
{
    // Each of these twice, so that the characters lie across words.
    for (const char *one : {"", "a", "abcdefgh", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xACz",
                            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}) {
        const std::string s = std::string(one) + "1234567" + one;
        size_t expected = 0;
        for (size_t i = 0; i < s.size(); i += decode_utf8(s, i).length)
            ++expected;
        EXPECT_EQ(utf8_length(s), expected) << testing::PrintToString(s);
    }
}

TEST(JsonText, StringsAreEscapedAndAlwaysValidUtf8)
{
    EXPECT_EQ(json_string("say \"hi\"\\"), R"("say \"hi\"\\")");
    EXPECT_EQ(json_string("line\nnext\t\x01"), R"("line\u000anext\u0009\u0001")");
    EXPECT_EQ(json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    EXPECT_EQ(json_string("bad\xF5!"), "\"bad\xEF\xBF\xBD!\"");
    EXPECT_EQ(json_string(std::string("nul\0", 4)), R"("nul\u0000")");

    // The raw code page's text: each byte the code point of its value.
    std::string raw;
    put_json_string("\xE9\"", JsonText::Bytes, [&](const char *p, size_t n) { raw.append(p, n); });
    EXPECT_EQ(raw, R"("\u00e9\"")");
}

// The in-place writer looks at the text a word of eight bytes at a time:
// each kind of byte that is not plain, at every place in and around the
// words, must come out as the string writer has it.
TEST(JsonText, TextWrittenInPlaceIsTheStringsText)
{
    const std::string plain = "abcdefghijklmnopqrstuvw~ !";
    const std::string specials[] = {"\"", "\\", "\n", "\x1F", std::string(1, '\0'), "\x7F",
                                    "\xC3\xA9", "\xF0\x9F\x98\x80", "\xF5", "\x80", "\xE2\x82", "\xED\xA0\x80"};
    for (JsonText as : {JsonText::Utf8, JsonText::Bytes}) {
        for (size_t length : {size_t{0}, size_t{7}, size_t{8}, size_t{9}, size_t{16}, size_t{17}, plain.size()}) {
            for (const std::string &special : specials) {
                for (size_t at = 0; at <= length; ++at) {
                    std::string s = plain.substr(0, length);
                    s.insert(at, special);
                    std::string quoted;
                    put_json_string(s, as, [&](const char *p, size_t n) { quoted.append(p, n); });
                    std::string inPlace(JSON_ESCAPE_MAX * s.size(), '#');
                    inPlace.resize(static_cast<size_t>(put_json_text(&inPlace[0], s, as) - inPlace.data()));
                    EXPECT_EQ('"' + inPlace + '"', quoted) << testing::PrintToString(s);
                }
            }
        }
    }
}

TEST(JsonText, ANameThatIsNotUtf8KeepsItsBytesBesideIt)
{
    EXPECT_EQ(json_name_members("input", "dir/caf\xC3\xA9.enw"), "\"input\":\"dir/caf\xC3\xA9.enw\"");
    EXPECT_EQ(json_name_members("input", "caf\xE9.enw"),
              "\"input\":\"caf\xEF\xBF\xBD.enw\",\"input_bytes\":\"636166e92e656e77\"");
}

TEST(Charset, Utf8TextStaysValidWhateverTheBytes)
{
    std::string error;
    std::unique_ptr<Charset> cs = Charset::open("UTF-8", error);
    ASSERT_TRUE(cs) << error;
    CharsetConverter conv(*cs);
    // Lead bytes F5 to F7 (past U+10FFFF), an overlong form, a surrogate,
    // and a well-formed sequence cut across two calls.
    const std::string first = "\xF5\x80\x80\x80|\xF7\xBF\xBF\xBF|\xC0\xAF|\xED\xA0\x80|\xE2\x82";
    const std::string second = "\xAC.";
    std::string out;
    conv.convert(reinterpret_cast<const uint8_t *>(first.data()), first.size(), out);
    conv.convert(reinterpret_cast<const uint8_t *>(second.data()), second.size(), out);
    conv.finish(out);
    EXPECT_TRUE(is_valid_utf8(out)) << testing::PrintToString(out);
    EXPECT_NE(out.find("|\xE2\x82\xAC."), std::string::npos) << testing::PrintToString(out);
}

} // namespace
