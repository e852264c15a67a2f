"""Readers of the editable formats that nobody here wrote, each turned into
the same plain model so that one table of expectations checks them all.

A paragraph is a dict: text (tabs as "\\t"), and where the reader gives the
layout: left, right, first (twips: left indent and right indent from the
text area's edges, first line relative to the left indent), align ("left"
or "justify"), tabs [(kind, twips from the text area's left edge)], size
(points).  Attributes are a list of (word, set of "b", "u", "i", "s"
(struck), "h" (shaded)) per paragraph.
"""
import html.parser
import json
import re
import subprocess
import xml.etree.ElementTree as ET
import zipfile

PYTHON = "/usr/bin/python3"

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
}


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def convert(enwconv, *args):
    """enwconv's standard output; exit status 3, converted with a warning
    (the cut sample's damage), counts as converted."""
    done = subprocess.run((enwconv, *args), capture_output=True)
    if done.returncode not in (0, 3):
        raise subprocess.CalledProcessError(done.returncode, (enwconv, *args), done.stdout, done.stderr)
    return done.stdout


def xml_parts(path, fmt):
    """(name, bytes) of every XML part of a file."""
    if fmt == "fodt":
        with open(path, "rb") as f:
            return [(path, f.read())]
    with zipfile.ZipFile(path) as z:
        return [(n, z.read(n)) for n in z.namelist() if n.endswith(".xml") or n.endswith(".rels")]


def xmllint(path, fmt):
    """Every XML part of the file through xmllint --noout; the failures."""
    bad = []
    for name, data in xml_parts(path, fmt):
        p = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
        if p.returncode != 0:
            bad.append((name, p.stderr.decode(errors="replace")))
    return bad


def words(pairs):
    """[(text, attrs)] pieces to [(word, attrs)], a word split by spaces and
    tabs taking the attributes of its first piece."""
    out = []
    joined = False
    for t, a in pairs:
        for i, w in enumerate(re.split(r"[ \t]+", t)):
            if i > 0:
                joined = False
            if not w:
                continue
            if joined and out:
                out[-1] = (out[-1][0] + w, out[-1][1])
            else:
                out.append((w, frozenset(a)))
            joined = True
        if re.search(r"[ \t]$", t):
            joined = False
    return out


# --- python-docx --------------------------------------------------------------

def docx_paragraphs(path):
    import docx
    from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_TAB_ALIGNMENT

    kinds = {WD_TAB_ALIGNMENT.LEFT: "left", WD_TAB_ALIGNMENT.RIGHT: "right",
             WD_TAB_ALIGNMENT.CENTER: "center", WD_TAB_ALIGNMENT.DECIMAL: "decimal"}
    paras, attrs = [], []
    for p in docx.Document(path).paragraphs:
        f = p.paragraph_format
        tw = lambda v: 0 if v is None else v.twips
        sizes = {r.font.size.pt for r in p.runs if r.font.size is not None}
        pieces = []
        for r in p.runs:
            a = set()
            if r.bold:
                a.add("b")
            if r.underline:
                a.add("u")
            if r.italic:
                a.add("i")
            if r.font.strike:
                a.add("s")
            if r._r.find("./w:rPr/w:shd", NS) is not None:
                a.add("h")
            pieces.append((r.text, a))
        paras.append({
            "text": p.text,
            "left": tw(f.left_indent), "right": tw(f.right_indent), "first": tw(f.first_line_indent),
            "align": "justify" if f.alignment == WD_ALIGN_PARAGRAPH.JUSTIFY else "left",
            "tabs": [(kinds[t.alignment], t.position.twips) for t in f.tab_stops],
            "size": sizes.pop() if len(sizes) == 1 else 12.0,
        })
        attrs.append(words(pieces))
    return paras, attrs


XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"
XML_WHITE_SPACE = " \t\r\n"


def docx_text_collapsed(path):
    """Each paragraph's text (tabs as "\\t") as a reader takes it that leaves
    a w:t without xml:space="preserve" to XML's default handling of white
    space: dropped at the w:t's ends, a run of it taken for one space.  The
    runs and their children are python-docx's."""
    import docx
    from docx.oxml.ns import qn

    t_tag, tab_tag = qn("w:t"), qn("w:tab")

    def taken(e):
        if e.tag == tab_tag:
            return "\t"
        if e.get(XML_SPACE) == "preserve":
            return e.text or ""
        return re.sub("[" + XML_WHITE_SPACE + "]+", " ", e.text or "").strip(XML_WHITE_SPACE)

    return ["".join(taken(e) for r in p.runs for e in r._r if e.tag in (t_tag, tab_tag))
            for p in docx.Document(path).paragraphs]


def docx_page(path):
    """(width, height) of the docx's page in twips, through python-docx."""
    import docx
    sect = docx.Document(path).sections[-1]
    return sect.page_width.twips, sect.page_height.twips


def docx_margins(path):
    """(left, right) page margins of the docx in twips, through python-docx."""
    import docx
    sect = docx.Document(path).sections[-1]
    return sect.left_margin.twips, sect.right_margin.twips


def docx_styles(path):
    import docx
    return docx.Document(path).styles


# --- python-odf and odt2txt ---------------------------------------------------

def _pt(v):
    """An ODF length in points to twips."""
    m = re.fullmatch(r"(-?[0-9.]+)pt", v or "0pt")
    assert m, v
    return round(float(m.group(1)) * 20)


def odt_paragraphs(path, outside_sections=False):
    """python-odf: each paragraph's text and its style's properties, span
    styles resolved to attributes; only those outside sections if asked."""
    from odf.opendocument import load
    from odf import style as ostyle, text as otext, teletype
    from odf.namespaces import FONS, STYLENS, TEXTNS

    doc = load(path)
    styles = {}
    for s in doc.styles.getElementsByType(ostyle.Style):
        styles[s.getAttribute("name")] = s

    def props(name, kind):
        s = styles.get(name)
        if s is None:
            return None
        for p in s.getElementsByType(kind):
            return p
        return None

    def text_attrs(name):
        p = props(name, ostyle.TextProperties)
        a = set()
        if p is None:
            return a
        if p.getAttrNS(FONS, "font-weight") == "bold":
            a.add("b")
        if p.getAttrNS(FONS, "font-style") == "italic":
            a.add("i")
        if p.getAttrNS(STYLENS, "text-underline-style") not in (None, "none"):
            a.add("u")
        if p.getAttrNS(STYLENS, "text-line-through-style") not in (None, "none"):
            a.add("s")
        if p.getAttrNS(FONS, "background-color") not in (None, "transparent"):
            a.add("h")
        return a

    def pieces(node, a):
        out = []
        for c in node.childNodes:
            if c.nodeType == c.TEXT_NODE:
                out.append((str(c.data), a))
            elif c.qname == (TEXTNS, "span"):
                out += pieces(c, a | text_attrs(c.getAttrNS(TEXTNS, "style-name")))
            elif c.qname == (TEXTNS, "s"):
                out.append((" " * int(c.getAttrNS(TEXTNS, "c") or 1), a))
            elif c.qname == (TEXTNS, "tab"):
                out.append(("\t", a))
        return out

    def in_section(p):
        n = p.parentNode
        while n is not None and hasattr(n, "qname"):
            if n.qname == (TEXTNS, "section"):
                return True
            n = n.parentNode
        return False

    kinds = {"left": "left", "right": "right", "center": "center", "char": "decimal"}
    paras, attrs = [], []
    for p in doc.getElementsByType(otext.P):
        if outside_sections and in_section(p):
            continue
        name = p.getAttrNS(TEXTNS, "style-name")
        pp = props(name, ostyle.ParagraphProperties)
        tp = props(name, ostyle.TextProperties)
        base = props("Text", ostyle.TextProperties)
        left = _pt(pp.getAttrNS(FONS, "margin-left")) if pp is not None else 0
        tabs = []
        if pp is not None:
            for t in pp.getElementsByType(ostyle.TabStop):
                tabs.append((kinds[t.getAttrNS(STYLENS, "type") or "left"],
                             _pt(t.getAttrNS(STYLENS, "position")) + left))
        size = (tp if tp is not None else base).getAttrNS(FONS, "font-size")
        paras.append({
            "text": teletype.extractText(p),
            "left": left,
            "right": _pt(pp.getAttrNS(FONS, "margin-right")) if pp is not None else 0,
            "first": _pt(pp.getAttrNS(FONS, "text-indent")) if pp is not None else 0,
            "align": "justify" if pp is not None and pp.getAttrNS(FONS, "text-align") == "justify" else "left",
            "tabs": tabs,
            "size": _pt(size) / 20,
        })
        attrs.append(words(pieces(p, set())))
    return paras, attrs


def odf_page(path, fmt):
    """(width, height) of the page of an odt or fodt in twips, through
    python-odf for odt."""
    if fmt == "odt":
        from odf.opendocument import load
        from odf import style as ostyle
        from odf.namespaces import FONS
        doc = load(path)
        for p in doc.automaticstyles.getElementsByType(ostyle.PageLayoutProperties):
            return _pt(p.getAttrNS(FONS, "page-width")), _pt(p.getAttrNS(FONS, "page-height"))
    root = ET.parse(path).getroot()
    p = root.find(".//style:page-layout-properties", NS)
    fo = "{%s}" % NS["fo"]
    return _pt(p.get(fo + "page-width")), _pt(p.get(fo + "page-height"))


def odf_margins(path):
    """(left, right) page margins of an odt in twips, through python-odf."""
    from odf.opendocument import load
    from odf import style as ostyle
    from odf.namespaces import FONS
    for p in load(path).automaticstyles.getElementsByType(ostyle.PageLayoutProperties):
        return _pt(p.getAttrNS(FONS, "margin-left")), _pt(p.getAttrNS(FONS, "margin-right"))


def odt2txt(path):
    return run("odt2txt", "--encoding=UTF-8", path).decode()


# --- the flat file: the same elements as the package -------------------------

def odf_tree(path, fmt):
    """(styles element, body element) of an odt or fodt, as XML trees."""
    if fmt == "fodt":
        root = ET.parse(path).getroot()
        return root.find("office:styles", NS), root.find("office:body", NS)
    with zipfile.ZipFile(path) as z:
        styles = ET.fromstring(z.read("styles.xml")).find("office:styles", NS)
        body = ET.fromstring(z.read("content.xml")).find("office:body", NS)
    return styles, body


# --- pandoc -------------------------------------------------------------------

PANDOC_ATTRS = {"Strong": "b", "Emph": "i", "Underline": "u", "Strikeout": "s"}


def pandoc_text(items):
    """The text of a list of pandoc inlines."""
    out = []

    def walk(items):
        for it in items:
            t = it["t"]
            if t == "Str":
                out.append(it["c"])
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif t in PANDOC_ATTRS:
                walk(it["c"])
            elif t == "Span":
                walk(it["c"][1])

    walk(items)
    return "".join(out)


def pandoc_paragraphs(path, fmt):
    """pandoc's JSON form: each Para/Plain's text and its words' attributes
    (pandoc has no shading; tabs become spaces)."""
    doc = json.loads(run("pandoc", "-f", fmt, "-t", "json", path))
    paras, attrs = [], []

    def inlines(items, a, out):
        for it in items:
            t = it["t"]
            if t == "Str":
                out.append((it["c"], a))
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append((" ", a))
            elif t in PANDOC_ATTRS:
                inlines(it["c"], a | {PANDOC_ATTRS[t]}, out)
            elif t == "Span":
                inlines(it["c"][1], a, out)

    def blocks(items):
        for b in items:
            if b["t"] in ("Para", "Plain"):
                out = []
                inlines(b["c"], set(), out)
                paras.append({"text": "".join(t for t, _ in out)})
                attrs.append(words(out))
            elif b["t"] in ("BlockQuote", "Div"):
                blocks(b["c"] if b["t"] == "BlockQuote" else b["c"][1])

    blocks(doc["blocks"])
    return paras, attrs


# --- unrtf --------------------------------------------------------------------

class _RtfHtml(html.parser.HTMLParser):
    TAGS = {"b": "b", "u": "u", "i": "i", "s": "s", "strike": "s"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.paras = [[]]
        self.inbody = False

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.inbody = True
        if tag == "br":
            self.paras.append([])
            return
        a = None
        if tag in self.TAGS:
            a = self.TAGS[tag]
        elif tag == "span" and "background" in (dict(attrs).get("style") or ""):
            a = "h"
        self.stack.append((tag, a))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i]
                break

    def handle_data(self, data):
        if not self.inbody:
            return
        a = {x for _, x in self.stack if x}
        self.paras[-1].append((data.replace("\n", ""), a))


def unrtf_paragraphs(path):
    """unrtf --html: each line (a <br>) its text and its words' attributes.
    unrtf shows a tab as four no-break spaces; they are read back as a tab."""
    p = _RtfHtml()
    p.feed(run("unrtf", "--html", path).decode())
    if p.paras and not "".join(t for t, _ in p.paras[-1]):
        p.paras.pop()  # after the last <br>
    paras, attrs = [], []
    for pieces in p.paras:
        pieces = [(t.replace("\u00a0" * 4, "\t"), a) for t, a in pieces]
        paras.append({"text": "".join(t for t, _ in pieces)})
        attrs.append(words(pieces))
    return paras, attrs


def unrtf_text(path):
    out = run("unrtf", "--text", path).decode(errors="replace")
    return "\n".join(l for l in out.split("\n") if not l.startswith("###"))
