// A first whole document: header, ruler, two paragraphs, the end.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

TEST(Smoke, LetterReadsToTheEnd)
{
    DocBuilder d;
    // Columns reach the host multiplied by 144: margins 5 and 65 become 720 and 9360, and stops 10
    // and 20 become 1440 and 2880.
    d.ruler(ruler_text(5, 65, {10, 20}));
    d.paragraph({text("Hi"), text("there")});
    // The repeat code comes out as two SoChar 98 calls, and ATTR_OFF turns attribute 2 off before
    // the break.
    d.line(FLAGS_PARA_END, text("A") + repeat(2, 'b') + attr(ATTR_ID2) + text("c") + attr(ATTR_OFF));
    d.end_of_text();

    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    Calls calls = s.read_all();
    Calls want = default_restatement();
    // No SoParaAlign follows the tab table, because this ruler has no J and so leaves the
    // alignment unchanged.
    want.insert(want.end(), {
        "SoParaMargins 720 9360", "SoParaIndents 720 0 720", "SoTabsBegin",
        "SoTabStop 1 0 0 1440", "SoTabStop 1 0 0 2880", "SoTabsEnd",
        "SoChar 72", "SoChar 105", "SoChar 116", "SoChar 104", "SoChar 101", "SoChar 114", "SoChar 101",
        "SoBreak 1 0",
        "SoChar 65", "SoChar 98", "SoChar 98", "SoCharAttr 2 1", "SoChar 99", "SoCharAttr 2 0",
        "SoBreak 1 0",
        "SoBreak 2 0"});
    EXPECT_EQ(join(calls), join(want));
    EXPECT_EQ(s.rec.userMismatches, 0);
    EXPECT_EQ(s.rec.unexpectedIds, 0);
}
