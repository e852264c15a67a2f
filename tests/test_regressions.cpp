// Documents that the fuzz targets found faults with, each as a small fixture
// of the fault, kept so that it stays fixed.
#include <gtest/gtest.h>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

// After the end of the text, each read call reads one more header.  When
// that header is a skip header it used to leave LineState 3: SoBreak(2, 0)
// was sent with LineState not 1, and the next read call skipped the record's
// body and decoded what followed, sending a paragraph after the end.
TEST(Regression, SkipHeaderAfterTheEndKeepsTheEnd)
{
    DocBuilder d;
    d.line(FLAGS_PARA_END, text("a")).end_of_text();
    d.skip(0, text("xyz"));
    d.line(FLAGS_PARA_END, text("hi"));
    d.skip(8, Bytes(300, 'k'));

    Session s(d.bytes());
    ASSERT_EQ(s.open(), 0);
    s.read_all();
    Calls again = default_restatement();
    again.push_back("SoBreak 2 0");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("read call " + std::to_string(i + 2) + " after the end");
        EXPECT_EQ(join(s.read()), join(again));
        EXPECT_EQ(s.proc->LineState, 1);
    }
}
