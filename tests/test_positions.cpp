// Remembering reading positions and returning to them: the save area that
// VwStreamTell and VwGetData take, and VwSetData with VwStreamSeek, which
// rebuild the tab table and margins from the last applied ruler and resume
// the reading at the saved record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstring>

#include "doc_builder.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

// The calls between SoTabsBegin and SoTabsEnd of a read call's restatement
// replaced by `stops`.
Calls with_tabs(Calls read, const Calls &stops)
{
    auto begin = std::find(read.begin(), read.end(), "SoTabsBegin");
    auto end = std::find(begin, read.end(), "SoTabsEnd");
    EXPECT_NE(end, read.end());
    auto at = read.erase(begin + 1, end);
    read.insert(at, stops.begin(), stops.end());
    return read;
}

// Everything a restore sets: the save area, TabCount and the stream position.
struct RestoredState {
    std::vector<uint8_t> save;
    int16_t tabCount;
    uint32_t position;
    bool operator==(const RestoredState &o) const
    {
        return save == o.save && tabCount == o.tabCount && position == o.position;
    }
};

RestoredState state_of(Session &s)
{
    RestoredState r;
    r.save.resize(VW_SAVEDATA_SIZE);
    VwGetData(r.save.data(), s.proc);
    r.tabCount = s.proc->TabCount;
    r.position = VwCharTell(s.stream);
    return r;
}

// Save-area bytes of one field, for a host that edits a copy.
template <typename T>
void poke(SaveData &save, size_t offset, T value)
{
    std::memcpy(save.Bytes + offset, &value, sizeof value);
}

// A document that crosses two applied rulers and one that is not applied,
// with attribute state, a full-width line, an indent and a region carried
// from paragraph to paragraph.  Its first line record lies at offset 20.
constexpr uint16_t FIRST_RECORD = 20;
Bytes sample()
{
    DocBuilder d(FIRST_RECORD);
    d.line(FLAGS_PARA_END, text("P0"));
    // Ruler 1: stops that the return walk rebuilds at the same columns.
    d.ruler(text("---L------T---") + repeat(4, 'T') + repeat(3, 'A') + repeat(3, 'X') + text("-i---J"));
    d.line(FLAGS_SOFT, text("P1") + attr(ATTR_ID2));
    d.line(FLAGS_PARA_END, text("p1") + attr(ATTR_ID10));
    d.line(FLAGS_FULL_END, text("P2"));
    d.ruler(ruler_text(2, 30, {3, 4}), false);
    d.line(FLAGS_PARA_END, attr(ATTR_OFF) + text("P3"));
    d.line(FLAGS_PARA_END, text("P4"));
    d.ruler(ruler_text(0, 100, {8}));
    d.marker(1);
    d.line(FLAGS_PARA_END, indent(3) + text("P5"));
    d.line(FLAGS_PARA_END, text("P6"));
    d.marker(1);
    d.end_of_text();
    return d.bytes();
}

// The sample's reads with a host that stops at every paragraph break, and
// the save area taken before each read call.
struct Straight {
    std::vector<Calls> reads;
    std::vector<SaveData> saves;
};

Straight read_straight(Session &s)
{
    Straight r;
    s.rec.breakAnswer = [](int) { return 1; };
    for (int i = 0; i < 50; ++i) {
        r.saves.push_back(s.tell());
        r.reads.push_back(s.read());
        if (r.reads.back().back() == "SoBreak 2 0")
            return r;
    }
    ADD_FAILURE() << "the text did not end";
    return r;
}

// Stops of the sample's first ruler, as its restatement sends them.
const Calls RULER1_STOPS = {"SoTabStop 1 0 0 1440", "SoTabStop 1 0 0 2016", "SoTabStop 1 0 0 2160",
                            "SoTabStop 1 0 0 2304", "SoTabStop 1 0 0 2448", "SoTabStop 1 0 0 2880",
                            "SoTabStop 1 0 0 3024", "SoTabStop 1 0 0 3600"};

// What reading from save i gives: the straight read call i, except that a
// position saved after the ruler that was not applied comes back with the
// stops of the first ruler.
std::vector<Calls> expected_resumes(const Straight &st)
{
    std::vector<Calls> want = st.reads;
    for (size_t i : {4u, 5u})
        want[i] = with_tabs(want[i], RULER1_STOPS);
    return want;
}

} // namespace

TEST(Positions, SampleReadsOneParagraphPerCall)
{
    Session s(sample());
    ASSERT_EQ(s.open(), 0);
    Straight st = read_straight(s);
    ASSERT_EQ(st.reads.size(), 8u);
    // The reads that the restores below are measured against.
    EXPECT_EQ(join(st.reads[1]),
              join(default_restatement() +
                   Calls{"SoParaMargins 432 4176", "SoParaIndents 432 0 432", "SoTabsBegin"} + RULER1_STOPS +
                   Calls{"SoTabsEnd", "SoParaAlign 4", "SoChar 80", "SoChar 49", "SoCharAttr 2 1", "SoChar 112",
                         "SoChar 49", "SoCharAttr 10 1", "SoBreak 1 0"}));
    EXPECT_EQ(join(st.reads[4]),
              join({"SoParaMargins 432 4176", "SoParaIndents 432 0 432", "SoParaAlign 4", "SoCharAttr 2 0",
                    "SoCharAttr 3 0", "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0", "SoTabsBegin",
                    "SoTabsEnd", "SoCharHeight 24", "SoChar 80", "SoChar 52", "SoBreak 1 0"}));
    Calls last = with_tabs(default_restatement(), {"SoTabStop 1 0 0 1152"});
    last[0] = "SoParaMargins 0 14400";
    EXPECT_EQ(join(st.reads[7]), join(last + Calls{"SoBreak 7 0", "SoBreak 2 0"}));
}

// The position right after open is the first line record, with the starting
// values; returning to it from anywhere resumes the document from its start,
// with an empty tab table.
TEST(Positions, TellRightAfterOpen)
{
    Session s(sample());
    ASSERT_EQ(s.open(), 0);
    SaveData start = s.tell();
    ProcData copy;
    std::memcpy(&copy, start.Bytes, VW_SAVEDATA_SIZE);
    EXPECT_EQ(copy.SeekPos, FIRST_RECORD);
    EXPECT_EQ(copy.RulerPos, -1);
    EXPECT_EQ(copy.LineState, 1);
    EXPECT_EQ(copy.BlockState, 0);
    EXPECT_EQ(copy.RightCol, 80);
    EXPECT_EQ(copy.CharHeight, 24);
    EXPECT_EQ(VwCharTell(s.stream), FIRST_RECORD); // the tell does not move the stream

    Straight st = read_straight(s);
    s.seek(st.saves[3]); // a ruler is in force: TabCount 8
    ASSERT_EQ(s.proc->TabCount, 8);
    s.seek(start);
    EXPECT_EQ(s.proc->TabCount, 0); // a save area from before any ruler
    EXPECT_EQ(VwCharTell(s.stream), FIRST_RECORD);
    s.rec.breakAnswer = [](int) { return 1; };
    EXPECT_EQ(join(s.read()), join(st.reads[0]));
}

// Saves taken between read calls, restored in another order, resume as the
// straight read did.
TEST(Positions, SavesBetweenReadCallsResumeInAnyOrder)
{
    Session s(sample());
    ASSERT_EQ(s.open(), 0);
    Straight st = read_straight(s);
    std::vector<Calls> want = expected_resumes(st);
    for (size_t i : {5u, 0u, 7u, 3u, 1u, 6u, 2u, 4u, 4u, 0u, 6u, 5u}) {
        SCOPED_TRACE("save " + std::to_string(i));
        s.seek(st.saves[i]);
        EXPECT_EQ(join(s.read()), join(want[i]));
    }
    EXPECT_EQ(s.rec.userMismatches, 0);
    EXPECT_EQ(s.rec.unexpectedIds, 0);
}

// Saves taken inside SoBreak with type 1, in one read call that runs to the
// end, are the same positions as those between read calls.
TEST(Positions, SavesInsideParagraphBreaksResume)
{
    Session straight(sample());
    ASSERT_EQ(straight.open(), 0);
    std::vector<Calls> want = expected_resumes(read_straight(straight));

    Session s(sample());
    ASSERT_EQ(s.open(), 0);
    std::vector<SaveData> saves{s.tell()};
    s.rec.onParagraphBreak = [&] { saves.push_back(s.tell()); };
    s.read_all();
    ASSERT_EQ(saves.size(), 8u);
    s.rec.onParagraphBreak = nullptr;
    s.rec.breakAnswer = [](int) { return 1; };
    for (size_t i : {7u, 2u, 4u, 1u, 6u, 0u, 3u, 5u}) {
        SCOPED_TRACE("save " + std::to_string(i));
        s.seek(saves[i]);
        EXPECT_EQ(join(s.read()), join(want[i]));
    }
}

TEST(Positions, RestoringTwiceGivesTheSameState)
{
    Session s(sample());
    ASSERT_EQ(s.open(), 0);
    Straight st = read_straight(s);
    for (size_t i : {2u, 6u}) {
        SCOPED_TRACE("save " + std::to_string(i));
        s.seek(st.saves[i]);
        RestoredState once = state_of(s);
        s.seek(st.saves[i]);
        EXPECT_TRUE(state_of(s) == once);
        s.read();
        s.seek(st.saves[i == 2 ? 6 : 2]);
        s.seek(st.saves[i]);
        EXPECT_TRUE(state_of(s) == once);
        uint32_t seekPos;
        std::memcpy(&seekPos, st.saves[i].Bytes, sizeof seekPos);
        EXPECT_EQ(once.position, seekPos);
    }
}

namespace {

// A document of a ruler and two paragraphs, read with a stop at every
// break: the second read call as read straight, and as read again after
// returning to the position between the two.
struct RulerReturn {
    Calls straight;
    Calls resumed;
    int16_t tabCount;
    int leftCol, rightCol, justify;
};

RulerReturn return_across(const Bytes &rt, const std::function<void(SaveData &)> &edit = nullptr)
{
    DocBuilder d;
    d.ruler(rt);
    d.line(FLAGS_PARA_END, text("A"));
    d.line(FLAGS_PARA_END, text("B"));
    // A ruler of other margins and three stops is in force when the host
    // returns, so only a rebuild can give back the first ruler's table.
    d.ruler(text("-L--T--T--T---R"));
    d.end_of_text();
    Session s(d.bytes());
    EXPECT_EQ(s.open(), 0);
    s.rec.breakAnswer = [](int) { return 1; };
    s.read();
    SaveData save = s.tell();
    RulerReturn r;
    r.straight = s.read();
    s.read_all();
    if (edit)
        edit(save);
    s.seek(save);
    r.tabCount = s.proc->TabCount;
    r.leftCol = s.proc->LeftCol;
    r.rightCol = s.proc->RightCol;
    r.justify = s.proc->Justify;
    r.resumed = s.read();
    return r;
}

const Calls READ_B = {"SoChar 66", "SoBreak 1 0"};

} // namespace

// Rulers whose stops the return walk rebuilds exactly as the ruler walk made
// them.
TEST(Positions, ReturnRebuildsTheRuler)
{
    struct Case {
        const char *name;
        Bytes ruler_text;
        int16_t tabCount;
    } cases[] = {
        {"repeated T, then A", text("----------") + repeat(4, 'T') + text("A"), 5},
        {"single characters of each kind", text("-A-I-N-T-X-^-a-i-L--R"), 8},
        {"repeated A, I, a, i, X", repeat(3, 'A') + repeat(2, 'I') + repeat(4, 'a') + repeat(5, 'i') +
                                       repeat(3, 'X') + text("T"),
         6},
        {"stops past the 160th", text("N") + repeat(200, 'T') + text("A-R"), 160},
        {"margins past column 255", repeat(255, '-') + text("--T--L") + repeat(20, '-') + text("R"), 1},
        {"no stops", text("--L--R"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RulerReturn r = return_across(c.ruler_text);
        EXPECT_EQ(r.tabCount, c.tabCount);
        EXPECT_EQ(join(r.resumed), join(r.straight));
    }
}

// Where the return walk differs from the ruler walk: repeated "N" and "^"
// put their stop at the run's first column; after "R" or "J" nothing is
// rebuilt, neither stops nor "L"; Justify is the save area's.
TEST(Positions, ReturnWalkDifferences)
{
    {
        SCOPED_TRACE("stops after R");
        // "L" 5, "T" 10, five "^" at 20 to 24, "N" 30, "R" 65, "T" 70.
        Bytes rt = text("-----L----T---------") + repeat(5, '^') + text("-----N") + Bytes(34, '-') + text("R----T");
        RulerReturn r = return_across(rt);
        EXPECT_EQ(join(r.straight),
                  join({"SoParaMargins 720 9360", "SoParaIndents 720 0 720", "SoParaAlign 1", "SoCharAttr 2 0",
                        "SoCharAttr 3 0", "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0", "SoTabsBegin",
                        "SoTabStop 1 0 0 1440", "SoTabStop 3 0 0 3168", "SoTabStop 4 46 0 4320",
                        "SoTabStop 1 0 0 10080", "SoTabsEnd", "SoCharHeight 24", "SoChar 66", "SoBreak 1 0"}));
        EXPECT_EQ(join(r.resumed), join(with_tabs(r.straight, {"SoTabStop 1 0 0 1440", "SoTabStop 3 0 0 2880",
                                                               "SoTabStop 4 46 0 4320"})));
        EXPECT_EQ(r.tabCount, 3);
        EXPECT_EQ(r.leftCol, 5);
        EXPECT_EQ(r.rightCol, 65);
    }
    {
        SCOPED_TRACE("L after J, repeated N");
        // "L" 3, three "N" at 10 to 12, "J" 40, "L" 50, "T" 60.
        Bytes rt = text("---L------") + repeat(3, 'N') + Bytes(27, '-') + text("J") + Bytes(9, '-') + text("L") +
                   Bytes(9, '-') + text("T");
        RulerReturn r = return_across(rt);
        Calls stopsStraight = {"SoTabStop 4 46 0 1728", "SoTabStop 1 0 0 8640"};
        EXPECT_EQ(join(r.straight), join(with_tabs(Calls{"SoParaMargins 7200 5760", "SoParaIndents 7200 0 7200",
                                                         "SoParaAlign 4", "SoCharAttr 2 0", "SoCharAttr 3 0",
                                                         "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0",
                                                         "SoTabsBegin", "SoTabsEnd", "SoCharHeight 24"} +
                                                       READ_B,
                                                   stopsStraight)));
        EXPECT_EQ(join(r.resumed), join(with_tabs(Calls{"SoParaMargins 432 5760", "SoParaIndents 432 0 432",
                                                        "SoParaAlign 4", "SoCharAttr 2 0", "SoCharAttr 3 0",
                                                        "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0",
                                                        "SoTabsBegin", "SoTabsEnd", "SoCharHeight 24"} +
                                                      READ_B,
                                                  {"SoTabStop 4 46 0 1440"})));
        EXPECT_EQ(r.tabCount, 1);
        EXPECT_EQ(r.leftCol, 3);
        EXPECT_EQ(r.justify, 1);
    }
    {
        SCOPED_TRACE("kinds, Justify and RightCol from the save area");
        // The host hands back an edited copy: kinds of entries 0 and 1
        // swapped, their columns and the left margin scrambled, Justify 0.
        // Columns and the left margin are rebuilt; kinds and Justify are not.
        Bytes rt = text("--L--N--T--J");
        RulerReturn r = return_across(rt, [](SaveData &save) {
            const size_t tabs = offsetof(ProcData, Tabs);
            poke<int16_t>(save, tabs + offsetof(TabStop, Kind), 0);
            poke<int16_t>(save, tabs + sizeof(TabStop) + offsetof(TabStop, Kind), 3);
            poke<int16_t>(save, tabs + offsetof(TabStop, Column), 77);
            poke<int16_t>(save, tabs + sizeof(TabStop) + offsetof(TabStop, Column), 99);
            poke<uint8_t>(save, offsetof(ProcData, LeftCol), 40);
            poke<uint8_t>(save, offsetof(ProcData, Justify), 0);
        });
        EXPECT_EQ(join(r.straight), join(with_tabs(Calls{"SoParaMargins 288 1584", "SoParaIndents 288 0 288",
                                                         "SoParaAlign 4", "SoCharAttr 2 0", "SoCharAttr 3 0",
                                                         "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0",
                                                         "SoTabsBegin", "SoTabsEnd", "SoCharHeight 24"} +
                                                       READ_B,
                                                   {"SoTabStop 4 46 0 720", "SoTabStop 1 0 0 1152"})));
        EXPECT_EQ(join(r.resumed), join(with_tabs(Calls{"SoParaMargins 288 1584", "SoParaIndents 288 0 288",
                                                        "SoParaAlign 1", "SoCharAttr 2 0", "SoCharAttr 3 0",
                                                        "SoCharAttr 4 0", "SoCharAttr 11 0", "SoCharAttr 10 0",
                                                        "SoTabsBegin", "SoTabsEnd", "SoCharHeight 24"} +
                                                      READ_B,
                                                  {"SoTabStop 1 0 0 720", "SoTabStop 4 46 0 1152"})));
    }
}
