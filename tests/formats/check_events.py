"""The editable formats, each written from fixed event scripts (the
enw_event_fixture program) and read back by readers nobody here wrote.
Usage: /usr/bin/python3 check_events.py ENW_EVENT_FIXTURE"""
import os
import re
import sys
import tempfile
import unittest
import zipfile

import readers

FIXTURE = None
FORMATS = ("odt", "fodt", "docx", "rtf")
CASES = ("layouts", "attrs", "text", "regions", "many")

COL = 144
# The page the layouts script's first paragraph sets: its ruler's left
# margin (column 5) is the page's, the column after its right margin (70)
# the text area's last edge.  Columns count from the paper's edge.
PAGE_LEFT = 5 * COL
PAGE_RIGHT = 71 * COL
LETTER_WIDTH = 12240


def para(text, left=0, right=0, first=0, align="left", tabs=(), size=12.0):
    return {"text": text, "left": left, "right": right, "first": first, "align": align,
            "tabs": list(tabs), "size": size}


def edges(left_col, end_col):
    """left and right indents of a paragraph from column left_col to the
    end of column end_col - 1, on that page."""
    return {"left": left_col * COL - PAGE_LEFT, "right": PAGE_RIGHT - min(end_col * COL, LETTER_WIDTH)}


# What the layouts script sends, as a reader must find it.  Tab stops count
# from the text area's left edge.
LAYOUTS = [
    para("tabs\tleft\tright\tcentre\t12.50", **edges(5, 71),
         tabs=[("left", 15 * COL), ("right", 25 * COL), ("center", 40 * COL), ("decimal", 55 * COL)]),
    para("justified", **edges(10, 61), align="justify"),
    para("hanging", **edges(10, 73), first=-6 * COL),
    para("first", **edges(0, 81), first=6 * COL),
    para("small", **edges(0, 81), size=10.0),
    para("wide", **edges(0, 91)),  # past the paper's edge: up to it
]

ALL = {"b", "u", "i", "h", "s"}
ATTRS = [
    [("plain", set()), ("bold", {"b"}), ("under", {"u"}), ("italic", {"i"}), ("shaded", {"h"}),
     ("struck", {"s"}), ("all", ALL), ("end", set())],
    [("both", {"b"}), ("after", {"u"})],
]

TEXT = ["a<b & c>d \"q\" 'x' {brace} back\\slash", "  two   three    end ",
        "M\u00fcller caf\u00e9 Gr\u00fc\u00dfe \u00a35 \u00bd", "clef \U0001d11e bell\ufffd.", "", "after empty"]
# Each character that must be escaped, and two spaces, at every place in a
# group of eight bytes; then a space that starts a run after one that ended
# the run before.
TEXT += ["".join(odd + "x" * run for run in range(17)) for odd in ("&", "<", ">", "\ufffd", "\u00e9")]
TEXT += ["".join("x" * run + "  " for run in range(1, 17)), "abcdefg  hijklmnopqrstuv"]
# Short runs of every length to 33, each its own event, with one of
# these at every place.
TEXT += ["".join("x" * at + odd + "x" * (length - 1 - at)
                 for odd in ("&", "<", " ", "\u00e9") for length in range(1, 34) for at in range(length))]
# One run of text far longer than any block a generator buffers.
TEXT += ["caf\u00e9 au lait " * 12000]
# Two spaces after each number of plain bytes to 33, each paragraph one
# event.
TEXT += ["x" * run + "  " + "y" * 33 for run in range(1, 34)]
# Texts with no space at their ends and none after a space, and texts with
# one at every place or two, taking turns in one run, each one event.
TEXT += ["".join("x" * n + "y" * at + " " + "y" * (n - 1 - at) + "z" * at + "  " + "z" * (n - 1 - at) + "w" * n
                 for n in range(1, 18) for at in range(n))]

MARK = "\u25c6"
REGIONS = ["before", "in one", "in two", "marked" + MARK + " bold" + MARK, "after", "open"]


class Files:
    """Each format's file of each case, made once."""
    dir = None
    made = {}

    @classmethod
    def get(cls, fmt, case):
        if (fmt, case) not in cls.made:
            path = os.path.join(cls.dir, case + "." + fmt)
            readers.run(FIXTURE, fmt, case, path)
            cls.made[(fmt, case)] = path
        return cls.made[(fmt, case)]


def collapse(s):
    return re.sub(" +", " ", s).strip()


def attrs_of(words):
    return [(w, set(a)) for w, a in words]


class Packages(unittest.TestCase):
    def test_xml_parts_are_well_formed(self):
        for fmt in ("odt", "fodt", "docx"):
            for case in CASES:
                with self.subTest(fmt=fmt, case=case):
                    self.assertEqual(readers.xmllint(Files.get(fmt, case), fmt), [])

    def test_odt_mimetype_first_and_stored(self):
        with zipfile.ZipFile(Files.get("odt", "text")) as z:
            first = z.infolist()[0]
            self.assertEqual(first.filename, "mimetype")
            self.assertEqual(first.compress_type, zipfile.ZIP_STORED)
            self.assertEqual(z.read("mimetype"), b"application/vnd.oasis.opendocument.text")
            self.assertEqual(z.testzip(), None)

    def test_same_bytes_every_time_and_zone(self):
        for fmt in FORMATS:
            with self.subTest(fmt=fmt):
                again = os.path.join(Files.dir, "again." + fmt)
                env = dict(os.environ, TZ="Pacific/Kiritimati")
                readers.run(FIXTURE, fmt, "regions", again, env=env)
                with open(Files.get(fmt, "regions"), "rb") as a, open(again, "rb") as b:
                    self.assertEqual(a.read(), b.read())


class Layouts(unittest.TestCase):
    """Margins, indents, alignment, tab stops and character height."""

    def test_python_docx(self):
        paras, _ = readers.docx_paragraphs(Files.get("docx", "layouts"))
        self.assertEqual(paras, LAYOUTS)

    def test_python_odf(self):
        paras, _ = readers.odt_paragraphs(Files.get("odt", "layouts"))
        self.assertEqual(paras, LAYOUTS)

    def test_fodt_holds_what_odt_holds(self):
        import xml.etree.ElementTree as ET
        for case in CASES:
            with self.subTest(case=case):
                a = [ET.tostring(e) for e in readers.odf_tree(Files.get("odt", case), "odt")]
                b = [ET.tostring(e) for e in readers.odf_tree(Files.get("fodt", case), "fodt")]
                self.assertEqual(a, b)

    def test_rtf_paragraph_words(self):
        # unrtf shows no layout; the paragraph's control words are checked
        # as written, in the order the layouts script sends them.
        import re
        with open(Files.get("rtf", "layouts")) as f:
            pards = re.findall(r"\\pard\\plain(\S*) ", f.read())
        expect = []
        for p in LAYOUTS:
            s = ("\\qj" if p["align"] == "justify" else "\\ql") + "\\li%d\\ri%d\\fi%d" % (p["left"], p["right"], p["first"])
            for kind, pos in p["tabs"]:
                s += {"left": "", "right": "\\tqr", "center": "\\tqc", "decimal": "\\tqdec"}[kind] + "\\tx%d" % pos
            expect.append(s + "\\f0\\fs%d" % (p["size"] * 2))
        self.assertEqual(pards, expect)

    def test_layout_styles_bounded_and_shared(self):
        paras, _ = readers.odt_paragraphs(Files.get("odt", "many"))
        styles = readers.odf_tree(Files.get("odt", "many"), "odt")[0]
        names = [s.get("{%s}name" % readers.NS["style"]) or "" for s in styles]
        layouts = [n for n in names if n.startswith("Layout_")]
        # 4 for the lines (the first, a full-width line, is set before its
        # page is decided by the second), then the tab layouts up to the bound.
        self.assertEqual(len(layouts), 1000)
        tabbed = [p for p in paras if p["text"].startswith("tab ")]
        for i, p in enumerate(tabbed):
            # Past the bound a layout takes one with the same edges: no tab.
            self.assertEqual(p["tabs"], [("left", (6 + i) * 10 - PAGE_LEFT)] if i < 996 else [], p["text"])
            self.assertEqual((p["left"], p["first"]), (0, 0))
        docx_paras, _ = readers.docx_paragraphs(Files.get("docx", "many"))
        self.assertEqual([p["tabs"] for p in docx_paras if p["text"].startswith("tab ")],
                         [[("left", (6 + i) * 10 - PAGE_LEFT)] for i in range(1200)])


class Attributes(unittest.TestCase):
    """The five attributes land on the right words."""

    def check(self, got, drop=(), rename=None):
        expect = []
        for line in ATTRS:
            row = []
            for w, a in line:
                a = {rename.get(x, x) if rename else x for x in a} - set(drop)
                row.append((w, a))
            expect.append(row)
        self.assertEqual([attrs_of(line) for line in got], expect)

    def test_python_docx(self):
        self.check(readers.docx_paragraphs(Files.get("docx", "attrs"))[1])

    def test_python_odf(self):
        self.check(readers.odt_paragraphs(Files.get("odt", "attrs"))[1])

    def test_pandoc_docx(self):
        # pandoc has no shading.
        self.check(readers.pandoc_paragraphs(Files.get("docx", "attrs"), "docx")[1], drop=("h",))

    def test_pandoc_odt(self):
        # pandoc's ODT reader takes underlining for emphasis, and has no shading.
        self.check(readers.pandoc_paragraphs(Files.get("odt", "attrs"), "odt")[1], drop=("h",), rename={"u": "i"})

    def test_unrtf(self):
        self.check(readers.unrtf_paragraphs(Files.get("rtf", "attrs"))[1])


class Text(unittest.TestCase):
    """Escaped characters, spaces, letters beyond ASCII, empty paragraphs."""

    def test_exact_readers(self):
        for name, read in (("python-docx", lambda: readers.docx_paragraphs(Files.get("docx", "text"))),
                           ("python-odf", lambda: readers.odt_paragraphs(Files.get("odt", "text"))),
                           ("pandoc docx", lambda: readers.pandoc_paragraphs(Files.get("docx", "text"), "docx")),
                           ("pandoc odt", lambda: readers.pandoc_paragraphs(Files.get("odt", "text"), "odt"))):
            with self.subTest(reader=name):
                got = [p["text"] for p in read()[0]]
                if name == "pandoc docx":
                    # pandoc's docx reader collapses runs of spaces, drops
                    # them at the ends of a paragraph, and drops empty
                    # paragraphs.
                    self.assertEqual(got, [collapse(t) for t in TEXT if t])
                elif name == "pandoc odt":
                    # pandoc's ODT reader takes a space and the text:s after
                    # it for one space fewer than they are.
                    self.assertEqual(got, [re.sub("(?<=[^ ]) ( +)", r"\1", t) for t in TEXT])
                else:
                    self.assertEqual(got, TEXT)

    def test_space_collapsing_readers(self):
        # odt2txt and unrtf show a run of spaces as one; unrtf writes a
        # character outside the BMP as two references to its surrogates,
        # which are no characters (U+FFFD each).
        expect = [collapse(t) for t in TEXT]
        # odt2txt wraps a long paragraph's lines at a space.
        lines = [collapse(l.replace("\n", " ")) for l in readers.odt2txt(Files.get("odt", "text")).split("\n\n")]
        self.assertEqual([l for l in lines if l], [t for t in expect if t])
        got = [collapse(p["text"]) for p in readers.unrtf_paragraphs(Files.get("rtf", "text"))[0]]
        self.assertEqual(got, [t.replace("\U0001d11e", "\ufffd\ufffd") for t in expect])


    def test_docx_texts_need_no_reader_to_keep_their_white_space(self):
        # A w:t without xml:space="preserve" leaves its white space to the
        # reader: each paragraph must read the same to one that drops it at
        # a w:t's ends and takes a run of it for one space.
        for case in CASES:
            path = Files.get("docx", case)
            with self.subTest(case=case):
                self.assertEqual(readers.docx_text_collapsed(path),
                                 [p["text"] for p in readers.docx_paragraphs(path)[0]])
        self.assertEqual(readers.docx_text_collapsed(Files.get("docx", "text")), TEXT)

    def test_odf_text_holds_no_two_spaces_side_by_side(self):
        # An ODF reader takes a run of white space in text for one space:
        # every space after a space must be a text:s.
        from xml.dom import minidom
        for fmt in ("odt", "fodt"):
            path = Files.get(fmt, "text")
            if fmt == "odt":
                with zipfile.ZipFile(path) as z:
                    xml = z.read("content.xml")
            else:
                with open(path, "rb") as f:
                    xml = f.read()
            found = []

            def walk(node):
                for c in node.childNodes:
                    if c.nodeType == c.TEXT_NODE:
                        if "  " in c.data:
                            found.append(c.data)
                    else:
                        walk(c)

            for body in minidom.parseString(xml).getElementsByTagName("office:text"):
                walk(body)
            with self.subTest(fmt=fmt):
                self.assertEqual(found, [])


class Regions(unittest.TestCase):
    """Regions nest, hold their paragraphs, and the mark is a styled U+25C6."""

    def test_odt_region_styles_and_bookmarks(self):
        # No sections: every paragraph stays in the text, a region's
        # paragraphs in a layout style whose parent is the region kind's
        # style, its extent a bookmark from its first paragraph to its last.
        styles, body = readers.odf_tree(Files.get("odt", "regions"), "odt")
        t, st = "{%s}" % readers.NS["text"], "{%s}" % readers.NS["style"]
        parent = {e.get(st + "name"): e.get(st + "parent-style-name") for e in styles}
        self.assertEqual(list(body.iter(t + "section")), [])
        seq = []
        for p in body.iter(t + "p"):
            for e in p.iter():
                if e.tag in (t + "bookmark-start", t + "bookmark-end"):
                    seq.append(e.tag[len(t):].replace("bookmark-", "") + " " + e.get(t + "name"))
            seq.append(("".join(p.itertext()), parent[p.get(t + "style-name")]))
        # Each paragraph's bookmarks, in order, before the paragraph.
        self.assertEqual(seq, [
            ("before", "Text"),
            "start Region 1 (code 1)", "end Region 1 (code 1)", ("in one", "Region_1"),
            "start Region 2 (code 2)", ("in two", "Region_2"),
            "start Region 3 (code 3)", "end Region 3 (code 3)", "end Region 2 (code 2)", (REGIONS[3], "Region_3"),
            ("after", "Text"),
            "start Region 4 (code 1)", "end Region 4 (code 1)", ("open", "Region_1")])
        paras, _ = readers.odt_paragraphs(Files.get("odt", "regions"))
        self.assertEqual([p["text"] for p in paras], REGIONS)
        self.assertEqual([p["text"] for p in readers.pandoc_paragraphs(Files.get("odt", "regions"), "odt")[0]],
                         REGIONS)

    def test_docx_bookmarks(self):
        import docx
        d = docx.Document(Files.get("docx", "regions"))
        w = "{%s}" % readers.NS["w"]
        seq = []
        for e in d.element.body:
            if e.tag == w + "bookmarkStart":
                seq.append("start " + e.get(w + "name"))
            elif e.tag == w + "bookmarkEnd":
                seq.append("end " + e.get(w + "id"))
            elif e.tag == w + "p":
                seq.append("".join(x.text or "" for x in e.iter(w + "t")))
        self.assertEqual(seq, ["before", "start Region_1_code1", "in one", "end 0", "start Region_2_code2", "in two",
                               "start Region_3_code3", REGIONS[3], "end 2", "end 1", "after",
                               "start Region_4_code1", "open", "end 3"])
        self.assertEqual([p.style.name for p in d.paragraphs],
                         ["Normal", "Region 1", "Region 2", "Region 3", "Normal", "Region 1"])
        mark = d.styles["Mark"]
        self.assertEqual(str(mark.font.color.rgb), "888888")
        marks = [r for p in d.paragraphs for r in p.runs if r.text == MARK]
        self.assertEqual([(r.style.name, bool(r.bold)) for r in marks], [("Mark", False), ("Mark", True)])

    def test_text_of_every_reader(self):
        self.assertEqual([p["text"] for p in readers.docx_paragraphs(Files.get("docx", "regions"))[0]], REGIONS)
        self.assertEqual([p["text"] for p in readers.pandoc_paragraphs(Files.get("docx", "regions"), "docx")[0]],
                         REGIONS)
        self.assertEqual([p["text"] for p in readers.unrtf_paragraphs(Files.get("rtf", "regions"))[0]], REGIONS)

    def test_rtf_bookmarks(self):
        with open(Files.get("rtf", "regions")) as f:
            rtf = f.read()
        import re
        self.assertEqual(re.findall(r"\\bkmk(start|end) (\w+)", rtf), [
            ("start", "Region_1_code1"), ("end", "Region_1_code1"), ("start", "Region_2_code2"),
            ("start", "Region_3_code3"), ("end", "Region_3_code3"), ("end", "Region_2_code2"),
            ("start", "Region_4_code1"), ("end", "Region_4_code1")])
        self.assertTrue(all(ord(c) < 128 for c in rtf))


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as d:
        Files.dir = d
        unittest.main(verbosity=1)
