#!/usr/bin/python3
"""--to md, --to json and --to html, read back by readers nobody here wrote.

For each document: pandoc reads the Markdown (as GitHub-flavoured CommonMark)
into its JSON form; every block must be a paragraph (inside block quotes for
regions), every inline text, space, emphasis or the raw HTML elements
enwconv writes, so that no text turned into markup; the text of each
paragraph must equal the line of --to text, and the attributes pandoc sees on
each character the attributes of the JSON events.  The JSON output, and each
line of --json-lines, must validate against the committed schema
(python3-jsonschema), and the text of its events must again equal --to text.
The HTML's paragraphs, read by Python's html.parser, must hold the text and
the attributes of the JSON events.

Usage: check_md_json.py ENWCONV SCHEMA DOCUMENT...
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

ENWCONV, SCHEMA_PATH, DOCUMENTS = sys.argv[1], sys.argv[2], sys.argv[3:]

failures = []


def fail(doc, message):
    failures.append(f"{doc}: {message[:400]}")


# Exit status 3: converted with warnings (a damaged document).
CONVERTED = (0, 3)


def run(*args):
    done = subprocess.run(args, capture_output=True)
    if done.returncode not in CONVERTED:
        raise RuntimeError(f"{' '.join(map(os.fsdecode, args))}: exit status {done.returncode}: {done.stderr[:300]!r}")
    return done.stdout


# Underline and shading are raw HTML; bold, italics and strike-through fall
# back to raw HTML where a delimiter cannot stand.
RAW_TAGS = {"<u>": "underline", "<mark>": "shaded", "<strong>": "bold", "<em>": "italic", "<del>": "strike"}
ELEMENTS = {"Strong": "bold", "Emph": "italic", "Strikeout": "strike"}
NBSP = "\u00a0"


def pandoc_paragraphs(doc, ast):
    """Each paragraph as a list of (character, attributes)."""
    paragraphs = []

    def inlines(items, attrs, out):
        for item in items:
            kind = item["t"]
            if kind == "Str":
                out.extend((c, attrs) for c in item["c"])
            elif kind == "Space":
                out.append((" ", attrs))
            elif kind in ELEMENTS:
                inlines(item["c"], attrs | {ELEMENTS[kind]}, out)
            elif kind == "RawInline" and item["c"][0] == "html":
                tag = item["c"][1]
                if tag in RAW_TAGS:
                    attrs = attrs | {RAW_TAGS[tag]}
                elif tag.startswith("</") and "<" + tag[2:] in RAW_TAGS:
                    attrs = attrs - {RAW_TAGS["<" + tag[2:]]}
                elif tag in ('<span class="mark">', "</span>"):
                    pass
                else:
                    fail(doc, f"raw HTML {tag!r} in the Markdown")
            else:
                fail(doc, f"pandoc read {kind} in a paragraph: text turned into markup")

    def blocks(items):
        for block in items:
            if block["t"] == "Para":
                out = []
                inlines(block["c"], frozenset(), out)
                paragraphs.append(out)
            elif block["t"] == "BlockQuote":
                blocks(block["c"])
            else:
                fail(doc, f"pandoc read a {block['t']} block: text turned into markup")

    blocks(ast["blocks"])
    return paragraphs


def event_paragraphs(events):
    """Each paragraph of the JSON events as a list of (character, attributes)."""
    paragraphs, current = [], None
    for e in events:
        if e["event"] == "begin_paragraph":
            current = []
        elif e["event"] == "text":
            current.extend((c, frozenset(e["attrs"])) for c in e["text"])
        elif e["event"] == "tab":
            current.append(("\t", frozenset(e["attrs"])))
        elif e["event"] == "end_paragraph":
            paragraphs.append(current)
            current = None
    return paragraphs


# The classes of the HTML's attribute spans.
HTML_CLASSES = {"a2": "bold", "a3": "underline", "a4": "italic", "a10": "shaded", "a11": "strike"}


class HtmlParagraphs(html.parser.HTMLParser):
    """Each <p> of a page as a list of (character, attributes)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs, self.current, self.spans = [], None, []

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.current = []
        elif tag == "span" and self.current is not None:
            classes = (dict(attrs).get("class") or "").split()
            self.spans.append(frozenset(HTML_CLASSES[c] for c in classes if c in HTML_CLASSES))

    def handle_endtag(self, tag):
        if tag == "p" and self.current is not None:
            self.paragraphs.append(self.current)
            self.current = None
        elif tag == "span" and self.spans:
            self.spans.pop()

    def handle_data(self, data):
        if self.current is not None:
            attrs = frozenset().union(*self.spans)
            self.current.extend((c, attrs) for c in data)


def text_of(paragraph):
    return "".join(c for c, _ in paragraph)


schema = json.load(open(SCHEMA_PATH))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
line_validator = jsonschema.Draft202012Validator(
    {"$schema": schema["$schema"], "$defs": schema["$defs"], "$ref": "#/$defs/event"})
VALIDATED_EVENTS = 300
SHOWN = {"bold", "italic", "strike", "underline", "shaded"}

for doc in DOCUMENTS:
    lines = run(ENWCONV, "--force", doc).decode("utf-8").split("\n")
    assert lines[-1] == ""
    lines = lines[:-1]

    # JSON: valid, and the same text as --to text.  jsonschema takes about a
    # millisecond an event, so of a document with many events the first and
    # the last VALIDATED_EVENTS are validated.
    output = json.loads(run(ENWCONV, "--force", "--to", "json", doc))
    events = output["documents"][0]["events"]
    sample = events if len(events) <= 2 * VALIDATED_EVENTS else events[:VALIDATED_EVENTS] + events[-VALIDATED_EVENTS:]
    output["documents"][0]["events"] = sample
    error = jsonschema.exceptions.best_match(validator.iter_errors(output))
    if error:
        fail(doc, f"json: {error.message} at {list(error.absolute_path)}")
    output["documents"][0]["events"] = events
    from_events = event_paragraphs(events)
    if [text_of(p) for p in from_events] != lines:
        fail(doc, "json: the text of the events is not the text output")
    streamed = run(ENWCONV, "--force", "--to", "json", "--json-lines", doc).decode("utf-8").splitlines()
    streamed = [json.loads(line) for line in streamed]
    for event in streamed[:VALIDATED_EVENTS] + streamed[-VALIDATED_EVENTS:]:
        error = jsonschema.exceptions.best_match(line_validator.iter_errors(event))
        if error:
            fail(doc, f"json lines: {error.message}: {event}")
            break
    if streamed[1:-1] != events or streamed[0]["event"] != "begin_document" or streamed[-1]["event"] != "end_document":
        fail(doc, "json lines: not the events of the JSON document between begin and end")

    # HTML through html.parser: the text and the attributes of the events
    # (a tab's span carries none).
    page = HtmlParagraphs()
    page.feed(run(ENWCONV, "--force", "--to", "html", doc).decode("utf-8"))
    page.close()
    if [text_of(p) for p in page.paragraphs] != lines:
        fail(doc, "html: the text of the paragraphs is not the text output")
    else:
        for n, (para, expected) in enumerate(zip(page.paragraphs, from_events), 1):
            wrong = [i for i, ((c, attrs), (_, wanted)) in enumerate(zip(para, expected))
                     if c != "\t" and attrs != wanted & SHOWN]
            if wrong:
                fail(doc, f"html paragraph {n}, column {wrong[0] + 1}: not the attributes of the events")

    # Markdown through pandoc.
    md = run(ENWCONV, "--force", "--to", "md", doc)
    ast = json.loads(subprocess.run(["pandoc", "-f", "gfm", "-t", "json"], input=md, check=True,
                                    capture_output=True).stdout)
    paragraphs = pandoc_paragraphs(doc, ast)
    if len(paragraphs) != len(lines):
        fail(doc, f"md: pandoc reads {len(paragraphs)} paragraphs, the text has {len(lines)} lines")
        continue
    for n, (para, line, expected) in enumerate(zip(paragraphs, lines, from_events), 1):
        got = text_of(para)
        # An empty paragraph is written as a no-break space.
        if got == NBSP and line in ("", NBSP):
            continue
        if got != line:
            fail(doc, f"md paragraph {n}: pandoc reads {got!r}, the text is {line!r}")
            continue
        # Attributes are shown on every character but spaces and tabs.
        for i, ((c, attrs), (_, wanted)) in enumerate(zip(para, expected)):
            if c in " \t":
                continue
            if attrs != wanted & SHOWN:
                fail(doc, f"md paragraph {n}, column {i + 1} ({c!r}): pandoc reads {sorted(attrs)}, "
                          f"the events have {sorted(wanted)}")
                break

    # A range of paragraphs gives the paragraphs --to text gives for it
    # (on some random documents paging reads a paragraph otherwise than a
    # straight conversion does, in every format alike).
    if len(lines) >= 4:
        range_lines = run(ENWCONV, "--force", "--paragraphs", "2-4", doc).decode("utf-8").split("\n")[:-1]
        part = json.loads(run(ENWCONV, "--force", "--paragraphs", "2-4", "--to", "json", doc))
        if [text_of(p) for p in event_paragraphs(part["documents"][0]["events"])] != range_lines:
            fail(doc, "json --paragraphs 2-4: not the paragraphs of --to text")
        md = run(ENWCONV, "--force", "--paragraphs", "2-4", "--to", "md", doc)
        ast = json.loads(subprocess.run(["pandoc", "-f", "gfm", "-t", "json"], input=md, check=True,
                                        capture_output=True).stdout)
        got = [text_of(p) for p in pandoc_paragraphs(doc, ast)]
        if [g if g != NBSP else "" for g in got] != [r if r != NBSP else "" for r in range_lines]:
            fail(doc, "md --paragraphs 2-4: not the paragraphs of --to text")

# Every output grows linearly with its document: regions nested 8,000 deep
# are quoted at most 16 deep.
LINEAR = 20
for doc in DOCUMENTS:
    if os.path.basename(doc) != "nested.enw":
        continue
    for fmt in ("md", "html", "json", "text"):
        size = len(run(ENWCONV, "--to", fmt, doc))
        if size > LINEAR * os.path.getsize(doc):
            fail(doc, f"{fmt}: {size} bytes from a document of {os.path.getsize(doc)}")

# Names in every output: a name that is not UTF-8, with a newline in it.
# The JSON is valid UTF-8 and keeps the name's bytes, the HTML is valid
# UTF-8, and the trace's name line stays one line of UTF-8.
with tempfile.TemporaryDirectory() as tmp:
    name = b"odd\xff\nname.enw"
    path = os.path.join(os.fsencode(tmp), name)
    shutil.copyfile(DOCUMENTS[0], path)
    whole = json.loads(run(ENWCONV, "--force", "--to", "json", path).decode("utf-8"))
    error = jsonschema.exceptions.best_match(validator.iter_errors(whole))
    if error or whole["documents"][0].get("name_bytes") != name.hex():
        fail(name, f"json: the name's bytes are not kept: {error and error.message}")
    first = json.loads(run(ENWCONV, "--force", "--to", "json", "--json-lines", path).decode("utf-8").split("\n")[0])
    if first.get("name_bytes") != name.hex():
        fail(name, "json lines: the name's bytes are not kept")
    for fmt in ("html", "md", "text"):
        try:
            run(ENWCONV, "--force", "--to", fmt, path, path).decode("utf-8")
        except UnicodeDecodeError as e:
            fail(name, f"{fmt}: not UTF-8: {e}")
    try:
        trace = run(ENWCONV, "--force", "--to", "trace", path).decode("utf-8").split("\n")
        if trace[0] != "# odd\\xff\\nname.enw" or not trace[1].startswith("So"):
            fail(name, f"trace: the name's line is {trace[:2]}")
    except UnicodeDecodeError as e:
        fail(name, f"trace: not UTF-8: {e}")

for f in failures[:40]:
    print("FAIL:", f)
if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print(f"md and json: {len(DOCUMENTS)} documents passed")
