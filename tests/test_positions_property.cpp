// Saved positions are exact, over generated documents: a position saved
// inside every paragraph break, restored in a shuffled order, reads on to
// the end exactly as the straight read did from that break.  The one thing
// a return rebuilds rather than copies back is the tab table: the return
// walk reads the last applied ruler again, with its own rules (repeated "N"
// and "^" put their stop at the run's first column, nothing after the first
// "R" or "J" is rebuilt, each entry keeps the kind the save area holds).  So
// the expected calls are the straight read's, with the tab table of each
// restated layout replaced by the return walk's until the next ruler line is
// read; for rulers without those differences that is the straight read's
// own table.
//
// The documents have no plain lines: a plain header is the one record whose
// line end depends on NoBreak, which lies outside the save area.  Each ruler
// has at most one "L" and one "R" or "J", so that both walks agree on the
// margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "doc_builder.h"
#include "random_doc.h"
#include "recording_host.h"

using namespace enwtest;

namespace {

int pick(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

struct Ruler {
    Bytes text;
    bool applied;
    uint32_t offset; // RulerPos it would give: its last header byte
};

struct GeneratedDoc {
    Bytes bytes;
    std::vector<Ruler> rulers;
};

// Whether the return walk rebuilds this ruler's stops differently.
bool has_walk_difference(const Bytes &rt)
{
    bool afterMargin = false;
    for (size_t j = 0; j < rt.size();) {
        int b = rt[j];
        if (b == 244) {
            int x = rt[j + 2];
            if (x == 'N' || x == '^' || (afterMargin && std::strchr("AIaiXT", x) && rt[j + 1] != 0))
                return true;
            j += 3;
            continue;
        }
        if (b == 'R' || b == 'J')
            afterMargin = true;
        else if (afterMargin && std::strchr("AINTX^ai", b))
            return true;
        ++j;
    }
    return false;
}

Bytes property_ruler(std::mt19937 &rng, bool wantDifference)
{
    static const char STOPS[] = "AITXaiN^";
    static const char RUNS[] = "AIXaiT";
    Bytes rt;
    const int width = pick(rng, 10, 150);
    const int left = pick(rng, -1, 20), right = pick(rng, -1, 2) < 0 ? -1 : pick(rng, 25, width + 20);
    const bool justify = pick(rng, 0, 1);
    for (int col = 0; rt.size() < 180 && col < width + 30;) {
        if (col == left) {
            rt.push_back('L');
            ++col;
        } else if (col == right) {
            rt.push_back(justify ? 'J' : 'R');
            ++col;
        } else if (pick(rng, 0, 9) == 0) {
            int n = pick(rng, 0, 12);
            char x = wantDifference && pick(rng, 0, 1) ? "N^"[pick(rng, 0, 1)] : RUNS[pick(rng, 0, 5)];
            if (col < right && col + n > right)
                n = right - col; // keep the margin a single character
            if (col < left && col + n > left)
                n = left - col;
            rt = rt + repeat(n, x);
            col += n;
        } else {
            rt.push_back(pick(rng, 0, 3) == 0 ? static_cast<uint8_t>(STOPS[pick(rng, 0, 7)]) : '-');
            ++col;
        }
    }
    if (pick(rng, 0, 20) == 0)
        rt = rt + repeat(200, 'T'); // past the 160th stop
    return rt;
}

GeneratedDoc generate(uint32_t seed)
{
    std::mt19937 rng(seed);
    GeneratedDoc g;
    DocBuilder d;
    const int items = pick(rng, 8, 30);
    for (int i = 0; i < items; ++i) {
        switch (pick(rng, 0, 9)) {
        case 0:
        case 1: {
            Ruler r{property_ruler(rng, pick(rng, 0, 1)), pick(rng, 0, 4) != 0, static_cast<uint32_t>(d.next_ruler_pos())};
            d.ruler(r.text, r.applied);
            g.rulers.push_back(r);
            break;
        }
        case 2: d.marker(1).line(FLAGS_PARA_END, random_text(rng, 40)).marker(1); break;
        case 3: d.marker(pick(rng, 0, 1) ? 10 : 3); break;
        case 4: d.skip(0, Bytes(static_cast<size_t>(pick(rng, 0, 30)), 's')); break;
        case 5: d.line(FLAGS_FULL_END, random_text(rng, 60)); break;
        case 6:
            d.line_with_trailing(16, random_text(rng, 40), {1});
            d.continuation(16, random_text(rng, 40), {2});
            d.line(FLAGS_PARA_END, random_text(rng, 20));
            break;
        default: {
            std::vector<Bytes> lines;
            for (int k = pick(rng, 1, 3); k > 0; --k)
                lines.push_back(random_text(rng, 80));
            d.paragraph(lines);
            break;
        }
        }
    }
    d.end_of_text();
    g.bytes = d.bytes();
    return g;
}

// The tab calls the return walk of `rt` gives, with the kinds in `save`.
Calls return_walk_tabs(const Bytes &rt, const ProcData &save)
{
    std::vector<int> cols;
    auto stop = [&](int col) {
        if (cols.size() < VW_TAB_MAX)
            cols.push_back(col);
    };
    int col = 0;
    for (size_t j = 0; j < rt.size();) {
        int b = rt[j];
        if (b == 244) {
            int n = rt[j + 1], x = rt[j + 2];
            if (std::strchr("AIai", x))
                stop(col + n - 1);
            else if (std::strchr("XN^", x))
                stop(col);
            else if (x == 'T')
                for (int i = 0; i < n; ++i)
                    stop(col + i);
            j += 3;
            col += n;
            continue;
        }
        if (b == 'R' || b == 'J')
            break;
        if (std::strchr("AINTX^ai", b))
            stop(col);
        ++j;
        ++col;
    }
    Calls tabs;
    for (size_t i = 0; i < cols.size(); ++i) {
        int kind = save.Tabs[i].Kind;
        int type = kind == 1 ? 2 : kind == 2 ? 3 : kind == 3 ? 4 : 1;
        tabs.push_back("SoTabStop " + std::to_string(type) + " " + std::to_string(type == 4 ? 46 : 0) + " 0 " +
                       std::to_string(cols[i] * VW_TWIPS_PER_COLUMN));
    }
    return tabs;
}

// Replaces the stops of the first tab table in `call`, the restated layout.
Calls with_restated_tabs(const Calls &call, const Calls &tabs)
{
    auto begin = std::find(call.begin(), call.end(), "SoTabsBegin");
    auto end = std::find(begin, call.end(), "SoTabsEnd");
    Calls out(call.begin(), begin + 1);
    out.insert(out.end(), tabs.begin(), tabs.end());
    out.insert(out.end(), end, call.end());
    return out;
}

ProcData fields_of(const SaveData &save)
{
    ProcData p;
    std::memset(&p, 0, sizeof p);
    std::memcpy(&p, save.Bytes, sizeof save.Bytes);
    return p;
}

} // namespace

TEST(PositionsProperty, EveryBreakResumesExactlyInAnyOrder)
{
    int withDifference = 0, withoutDifference = 0, unappliedSince = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const GeneratedDoc g = generate(seed);

        // The straight read: one paragraph per read call, a position right
        // after open and inside every break.
        Session s(g.bytes);
        std::vector<SaveData> saves;
        s.rec.breakAnswer = [](int) { return 1; };
        s.rec.onParagraphBreak = [&] { saves.push_back(s.tell()); };
        ASSERT_EQ(s.open(), 0);
        saves.push_back(s.tell());
        std::vector<Calls> straight; // straight[c]: read call c + 1
        for (;;) {
            straight.push_back(s.read());
            if (straight.back().back() == "SoBreak 2 0")
                break;
            ASSERT_LT(straight.size(), 1000u);
        }
        ASSERT_EQ(saves.size(), straight.size()); // one per call: at open, then at each break

        // The rulers each read call reads, by the positions at its ends.
        auto rulers_in_call = [&](size_t c) {
            uint32_t from = fields_of(saves[c]).SeekPos;
            uint32_t to = c + 1 < saves.size() ? fields_of(saves[c + 1]).SeekPos : UINT32_MAX;
            return std::count_if(g.rulers.begin(), g.rulers.end(),
                                 [&](const Ruler &r) { return r.offset >= from && r.offset < to; });
        };

        // Restore every position in a shuffled order, reading on to the end.
        std::vector<size_t> order(saves.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (size_t k : order) {
            SCOPED_TRACE("position " + std::to_string(k));
            const ProcData saved = fields_of(saves[k]);
            Calls override;
            const Ruler *ruler = nullptr;
            if (saved.RulerPos >= 0) {
                auto it = std::find_if(g.rulers.begin(), g.rulers.end(),
                                       [&](const Ruler &r) { return r.offset == uint32_t(saved.RulerPos); });
                ASSERT_NE(it, g.rulers.end());
                ruler = &*it;
                override = return_walk_tabs(ruler->text, saved);
            }

            if (ruler != nullptr) {
                const bool unapplied = std::any_of(g.rulers.begin(), g.rulers.end(), [&](const Ruler &r) {
                    return !r.applied && r.offset > uint32_t(saved.RulerPos) && r.offset < saved.SeekPos;
                });
                if (has_walk_difference(ruler->text)) {
                    ++withDifference;
                } else if (unapplied) {
                    ++unappliedSince;
                } else {
                    // No difference: the return gives the straight read's own table.
                    ++withoutDifference;
                    EXPECT_EQ(join(with_restated_tabs(straight[k], override)), join(straight[k]));
                }
            }

            Calls want;
            bool rulerRead = false;
            for (size_t c = k; c < straight.size(); ++c) {
                Calls call = rulerRead ? straight[c] : with_restated_tabs(straight[c], override);
                want.insert(want.end(), call.begin(), call.end());
                rulerRead = rulerRead || rulers_in_call(c) > 0;
            }

            s.seek(saves[k]);
            Calls got;
            for (size_t c = k; c < straight.size(); ++c) {
                Calls one = s.read();
                got.insert(got.end(), one.begin(), one.end());
            }
            ASSERT_EQ(join(got), join(want));
            EXPECT_EQ(s.proc->LineState, 1);
        }
        EXPECT_EQ(s.rec.userMismatches, 0);
    }
    // The generated documents reach every kind of return.
    EXPECT_GT(withDifference, 20);
    EXPECT_GT(withoutDifference, 20);
    EXPECT_GT(unappliedSince, 0);
}
