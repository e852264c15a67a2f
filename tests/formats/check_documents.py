"""enwconv's odt, fodt, docx and rtf of the samples and of builder
documents, read back by readers nobody here wrote and compared with
--to text, paragraph by paragraph.

The rules for what a reader shows differently from --to text:
- the mark is U+25C6 in our files and nothing in the text: it is removed;
- pandoc shows a tab as a space, and its docx reader drops empty
  paragraphs; odt2txt and unrtf show a run of spaces as one: for those the
  comparison is of the words (runs of spaces, tabs and no-break spaces as
  one space, none at the ends) of the non-empty paragraphs;
- unrtf shows a tab as no-break spaces (as many as reach its own stop),
  which count as spaces.
Every reader must give every paragraph, regions' included, in order.
Usage: /usr/bin/python3 check_documents.py ENWCONV MAKE_DOCUMENTS EXAMPLES_DIR"""
import glob
import os
import re
import sys
import tempfile
import unittest
import json
import xml.etree.ElementTree as ET

import readers

ENWCONV = MAKE = EXAMPLES = None
FORMATS = ("odt", "fodt", "docx", "rtf")
MARK = "\u25c6"
COL = 144
TEXT_WIDTH = 81 * COL


def words(s):
    return re.sub("[ \t\u00a0]+", " ", s).strip()


class Docs:
    dir = None
    names = []

    @classmethod
    def setup(cls, d):
        cls.dir = d
        readers.run(MAKE, d)
        for s in sorted(glob.glob(os.path.join(EXAMPLES, "*.enw"))):
            os.symlink(os.path.abspath(s), os.path.join(d, os.path.basename(s)))
        cls.names = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(d, "*.enw")))
        for n in cls.names:
            src = cls.path(n, "enw")
            readers.convert(ENWCONV, "-o", cls.path(n, "txt"), src)
            for fmt in FORMATS:
                readers.convert(ENWCONV, "--to", fmt, "-o", cls.path(n, fmt), src)

    @classmethod
    def path(cls, name, fmt):
        return os.path.join(cls.dir, name + "." + fmt)

    @classmethod
    def lines(cls, name):
        with open(cls.path(name, "txt"), encoding="utf-8") as f:
            text = f.read()
        return text.split("\n")[:-1] if text else []


class Readers(unittest.TestCase):
    def test_xml_parts_are_well_formed(self):
        for n in Docs.names:
            for fmt in ("odt", "fodt", "docx"):
                with self.subTest(doc=n, fmt=fmt):
                    self.assertEqual(readers.xmllint(Docs.path(n, fmt), fmt), [])

    def test_exact_text(self):
        for n in Docs.names:
            expect = Docs.lines(n)
            for name, read in (("python-docx", readers.docx_paragraphs), ("python-odf", readers.odt_paragraphs)):
                with self.subTest(doc=n, reader=name):
                    fmt = "docx" if name == "python-docx" else "odt"
                    got = [p["text"].replace(MARK, "") for p in read(Docs.path(n, fmt))[0]]
                    self.assertEqual(got, expect)

    def test_docx_texts_need_no_reader_to_keep_their_white_space(self):
        # As a reader reads them that drops a w:t's white space at its ends
        # and takes a run of it for one where the w:t does not keep it.
        for n in Docs.names:
            with self.subTest(doc=n):
                got = [t.replace(MARK, "") for t in readers.docx_text_collapsed(Docs.path(n, "docx"))]
                self.assertEqual(got, Docs.lines(n))

    def test_text_by_words(self):
        def pandoc_plain(path, fmt):
            # Without the extension that shows strike-through as ~~.
            return readers.run("pandoc", "-f", fmt, "-t", "plain-strikeout", "--wrap=none",
                               path).decode().split("\n\n")

        for n in Docs.names:
            expect = [words(l) for l in Docs.lines(n) if words(l)]
            cases = (
                ("pandoc docx", lambda: [p["text"] for p in readers.pandoc_paragraphs(Docs.path(n, "docx"), "docx")[0]]),
                ("pandoc odt", lambda: [p["text"] for p in readers.pandoc_paragraphs(Docs.path(n, "odt"), "odt")[0]]),
                ("pandoc docx plain", lambda: pandoc_plain(Docs.path(n, "docx"), "docx")),
                ("pandoc odt plain", lambda: pandoc_plain(Docs.path(n, "odt"), "odt")),
                ("odt2txt", lambda: readers.run("odt2txt", "--width=-1", "--encoding=UTF-8",
                                                Docs.path(n, "odt")).decode().split("\n")),
                ("unrtf", lambda: [p["text"] for p in readers.unrtf_paragraphs(Docs.path(n, "rtf"))[0]]),
            )
            for name, read in cases:
                with self.subTest(doc=n, reader=name):
                    got = [words(t.replace(MARK, "")) for t in read()]
                    self.assertEqual([g for g in got if g], expect)

    def test_plain_paragraphs_are_not_quotations(self):
        # pandoc takes a paragraph indented past the page's margin for a
        # block quote: only one the ruler indents further may be one.
        def quoted(path, fmt):
            out = []

            def walk(blocks, inside):
                for b in blocks:
                    if b["t"] == "BlockQuote":
                        walk(b["c"], True)
                    elif b["t"] == "Div":
                        walk(b["c"][1], inside)
                    elif b["t"] in ("Para", "Plain") and inside:
                        out.append(words(readers.pandoc_text(b["c"])))

            walk(json.loads(readers.run("pandoc", "-f", fmt, "-t", "json", path))["blocks"], False)
            return out

        # What pandoc's docx reader quotes: paragraphs whose ruler adds to
        # the page's margin (its ODT reader quotes none).  The long
        # document's rulers are random.
        indented = {"report": ["Questions go to the accounts office."],
                    "tabs": ["A justified paragraph runs over two lines so that the reader can spread the words "
                             "of the first one.", "An indented line."],
                    # Its ruler's indent, and a ruler past the paper's edge
                    # kept at the paper's last column.
                    "late_ruler": ["Indented before any ruler. end", "Past the paper."]}
        for n in Docs.names:
            if n == "long":
                continue
            for fmt in ("docx", "odt"):
                with self.subTest(doc=n, fmt=fmt):
                    want = indented.get(n, []) if fmt == "docx" else []
                    self.assertEqual(quoted(Docs.path(n, fmt), fmt), want)

    def test_fodt_holds_what_odt_holds(self):
        for n in Docs.names:
            with self.subTest(doc=n):
                a = [ET.tostring(e) for e in readers.odf_tree(Docs.path(n, "odt"), "odt")]
                b = [ET.tostring(e) for e in readers.odf_tree(Docs.path(n, "fodt"), "fodt")]
                self.assertEqual(a, b)

    def test_every_style_used_is_defined(self):
        def undefined(path, fmt):
            styles, body = readers.odf_tree(path, fmt)
            defined = {e.get("{%s}name" % readers.NS["style"]) for e in styles}
            used = {v for e in body.iter() for k, v in e.attrib.items() if k.endswith("}style-name")}
            return used - defined

        for n in Docs.names:
            for fmt in ("odt", "fodt"):
                with self.subTest(doc=n, fmt=fmt):
                    self.assertEqual(undefined(Docs.path(n, fmt), fmt), set())

    def test_fodt_the_same_on_one_thread(self):
        # With a thread fodt's body is written as the document is read;
        # on one thread from the events it keeps: the same bytes.
        for n in Docs.names:
            with self.subTest(doc=n):
                one = readers.convert(ENWCONV, "-j", "1", "--to", "fodt", Docs.path(n, "enw"))
                with open(Docs.path(n, "fodt"), "rb") as f:
                    self.assertEqual(one, f.read())

    def test_fodt_without_a_temporary_file_fails(self):
        # fodt spools its body: with no temporary folder the output fails,
        # with the cause, and the file is not made.
        import subprocess
        out = os.path.join(Docs.dir, "direct.fodt")
        p = subprocess.run([ENWCONV, "--to", "fodt", "-o", out, Docs.path("regions", "enw")],
                           capture_output=True, env=dict(os.environ, TMPDIR=os.path.join(Docs.dir, "none")))
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"direct.fodt: no temporary file for the body", p.stderr)
        self.assertFalse(os.path.exists(out))
        # A spool that cannot grow (a file-size limit; standard output is
        # a pipe, which the limit leaves alone) fails the output too.
        import resource
        limit = 16 * 1024
        for threads in ([], ["-j", "1"]):
            with self.subTest(threads=threads):
                p = subprocess.run([ENWCONV, *threads, "--to", "fodt", Docs.path("long", "enw")], capture_output=True,
                                   preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
                self.assertEqual(p.returncode, 1)
                self.assertIn(b"temporary file: File too large", p.stderr)

    def test_docx_and_odt_readers_agree_on_layout(self):
        for n in Docs.names:
            with self.subTest(doc=n):
                d = readers.docx_paragraphs(Docs.path(n, "docx"))[0]
                o = readers.odt_paragraphs(Docs.path(n, "odt"))[0]
                strip = lambda ps: [{k: v for k, v in p.items() if k != "text"} for p in ps]
                self.assertEqual(strip(d), strip(o))


class Layout(unittest.TestCase):
    # The first paragraph's ruler sets the page: its left margin is the
    # page's, so its paragraphs have no indent of their own; columns count
    # from the paper's edge.
    def test_tab_kinds_positions_and_justified(self):
        left, right = 4 * COL, 75 * COL  # the ruler's margins: columns 4 and 74
        paras = readers.docx_paragraphs(Docs.path("tabs", "docx"))[0]
        first = paras[0]
        self.assertEqual(first["tabs"], [("left", 15 * COL - left), ("decimal", 30 * COL - left),
                                         ("center", 62 * COL - left)])
        self.assertEqual((first["left"], first["right"], first["align"]), (0, 0, "left"))
        justified = paras[3]
        self.assertEqual((justified["left"], justified["right"], justified["align"]),
                         (10 * COL - left, right - 61 * COL, "justify"))

    def test_full_width_lines_take_the_page(self):
        paras = readers.odt_paragraphs(Docs.path("full_width", "odt"))[0]
        edges = [(p["text"][:6], p["left"], p["right"]) for p in paras]
        self.assertEqual([e[1:] for e in edges if e[0] in ("Inside", "Back i")], [(0, 0), (0, 0)])
        full = [e[1:] for e in edges if e[0] in ("FULL W", "a full")]
        # From the paper's edge (column 0 at the ruler's margin 10) to the
        # end of column 80 (the ruler ends at 50).
        self.assertEqual(full, [(-10 * COL, (51 - 81) * COL)] * 2)


class Page(unittest.TestCase):
    SIZES = {"letter": (12240, 15840), "a4": (11906, 16838)}  # twips

    def test_page_sizes(self):
        src = Docs.path("letter", "enw")
        for page, (w, h) in self.SIZES.items():
            for fmt in FORMATS:
                with self.subTest(page=page, fmt=fmt):
                    out = os.path.join(Docs.dir, "page-%s.%s" % (page, fmt))
                    args = ["--page", page] if page != "letter" else []  # letter is the default
                    readers.convert(ENWCONV, "--to", fmt, *args, "-o", out, src)
                    if fmt == "docx":
                        got = readers.docx_page(out)
                    elif fmt == "rtf":
                        with open(out) as f:
                            m = re.search(r"\\paperw(\d+)\\paperh(\d+)", f.read())
                        got = (int(m.group(1)), int(m.group(2)))
                    else:
                        got = readers.odf_page(out, fmt)
                    self.assertEqual(got, (w, h))

    def test_every_paragraph_on_the_paper(self):
        # Each paragraph's edges, first line included, lie on the paper a
        # column apart, and its tab stops on the paper, also where a ruler
        # past the paper's edge comes after paragraphs written before the
        # margins were decided.
        width = self.SIZES["letter"][0]
        for n in Docs.names:
            for fmt, paragraphs, margins in (("docx", readers.docx_paragraphs, readers.docx_margins),
                                             ("odt", readers.odt_paragraphs, readers.odf_margins)):
                with self.subTest(doc=n, fmt=fmt):
                    left, right = margins(Docs.path(n, fmt))
                    off = []
                    for p in paragraphs(Docs.path(n, fmt))[0]:
                        a, first, b = left + p["left"], left + p["left"] + p["first"], width - right - p["right"]
                        stops = [left + pos for _, pos in p["tabs"]]
                        if not (0 <= min(a, first, *stops) and max(a, first) + COL <= b <= width
                                and max(stops, default=0) <= width):
                            off.append((p["text"][:20], a, first, b, stops))
                    self.assertEqual(off, [])

    def test_tab_stops_bounded_and_on_the_paper(self):
        # A ruler of 194 stops, most past the paper's edge: the first 64 on it.
        width = self.SIZES["letter"][0]
        left = 5 * COL  # the ruler's left margin is the page's
        expect = [c * COL - left for c in range(6, 70)]
        docx = readers.docx_paragraphs(Docs.path("many_stops", "docx"))[0][0]["tabs"]
        odt = readers.odt_paragraphs(Docs.path("many_stops", "odt"))[0][0]["tabs"]
        self.assertEqual([pos for _, pos in docx], expect)
        self.assertEqual([pos for _, pos in odt], expect)
        self.assertTrue(all(pos + left <= width for pos in expect))


ALL = {"b", "u", "i", "s", "h"}
ATTRIBUTES = [
    [("plain", set()), ("bold", {"b"}), ("under", {"u"}), ("italic", {"i"}), ("struck", {"s"}), ("end", set())],
    [("then", set()), ("shaded", {"h"}), ("not", set())],
    [("all", ALL), ("five", ALL), ("none", set())],
    [("a", set()), ("paragraph", set()), ("of", set()), ("two", {"b"}), ("lines", {"b"}), ("in", set()),
     ("bold", set())],
]


class Attributes(unittest.TestCase):
    def check(self, got, drop=(), rename=None):
        expect = [[(w, {(rename or {}).get(x, x) for x in a} - set(drop)) for w, a in line] for line in ATTRIBUTES]
        self.assertEqual([[(w, set(a)) for w, a in line] for line in got], expect)

    def test_every_reader(self):
        path = lambda fmt: Docs.path("attributes", fmt)
        self.check(readers.docx_paragraphs(path("docx"))[1])
        self.check(readers.odt_paragraphs(path("odt"))[1])
        self.check(readers.unrtf_paragraphs(path("rtf"))[1])
        self.check(readers.pandoc_paragraphs(path("docx"), "docx")[1], drop=("h",))
        self.check(readers.pandoc_paragraphs(path("odt"), "odt")[1], drop=("h",), rename={"u": "i"})


class Options(unittest.TestCase):
    def test_paragraph_range(self):
        expect = Docs.lines("letter")[3:6]
        out = os.path.join(Docs.dir, "range.docx")
        readers.convert(ENWCONV, "--to", "docx", "--paragraphs", "4-6", "-o", out, Docs.path("letter", "enw"))
        self.assertEqual([p["text"] for p in readers.docx_paragraphs(out)[0]], expect)

    def test_raw_code_page(self):
        # The bytes unchanged: XML gets them as the code points U+0080 to
        # U+00FF, RTF as \'hh escapes.
        with open(Docs.path("cp437", "enw"), "rb") as f:
            pass
        for fmt in ("odt", "docx", "rtf"):
            with self.subTest(fmt=fmt):
                out = os.path.join(Docs.dir, "raw." + fmt)
                readers.convert(ENWCONV, "--to", fmt, "--encoding", "raw", "-o", out, Docs.path("cp437", "enw"))
                if fmt == "rtf":
                    with open(out, "rb") as f:
                        self.assertIn(b"\\'80\\'81\\'82", f.read())
                    continue
                self.assertEqual(readers.xmllint(out, fmt), [])
                read = readers.docx_paragraphs if fmt == "docx" else readers.odt_paragraphs
                self.assertEqual(read(out)[0][0]["text"], bytes(range(128, 160)).decode("latin-1"))

    def test_several_inputs_refused(self):
        import subprocess
        for fmt in FORMATS:
            with self.subTest(fmt=fmt):
                p = subprocess.run([ENWCONV, "--to", fmt, Docs.path("letter", "enw"), Docs.path("report", "enw")],
                                   capture_output=True)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                self.assertIn(b"one document", p.stderr)


if __name__ == "__main__":
    ENWCONV, MAKE, EXAMPLES = sys.argv[1:4]
    del sys.argv[1:4]
    with tempfile.TemporaryDirectory() as d:
        Docs.setup(d)
        unittest.main(verbosity=1)
