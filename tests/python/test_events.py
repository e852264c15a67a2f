"""The events of enwfilter.open: the text they make equals the text output,
whole and paged; their order; their values on a sample; the kinds of input
and the errors."""

import io

import pytest

import enwfilter
from conftest import SAMPLES, write_documents
from enwfilter import Attr, EndOfText, Mark, Paragraph, ParagraphEnd, RegionEnd, RegionStart, Run, Tab, TabStop

REPORT = next(p for p in SAMPLES if p.stem == "report")


def text_of(events):
    """The text output made from events, as the text format makes it."""
    parts = []
    for e in events:
        if isinstance(e, Run):
            parts.append(e.text)
        elif isinstance(e, Tab):
            parts.append("\t")
        elif isinstance(e, ParagraphEnd):
            parts.append("\n")
    return "".join(parts)


def check_order(events):
    """Paragraphs hold only runs, tabs and marks; regions balance; the text
    ends once, last but for the regions left open."""
    depth, in_paragraph, ended = 0, False, False
    for e in events:
        assert not (ended and not isinstance(e, RegionEnd)), e
        if isinstance(e, Paragraph):
            assert not in_paragraph
            in_paragraph = True
        elif isinstance(e, ParagraphEnd):
            assert in_paragraph
            in_paragraph = False
        elif isinstance(e, (Run, Tab, Mark)):
            assert in_paragraph
        else:
            assert not in_paragraph, e
            depth += isinstance(e, RegionStart)
            depth -= isinstance(e, RegionEnd)
            assert depth >= 0
            ended = ended or isinstance(e, EndOfText)
    assert ended and depth == 0


@pytest.fixture(scope="module")
def documents(tmp_path_factory):
    folder = tmp_path_factory.mktemp("events")
    return SAMPLES + write_documents(folder, 25) + [folder / "long.enw"]


def test_the_events_make_the_text_output(documents):
    for path in documents:
        with enwfilter.open(path) as doc:
            events = list(doc)
        check_order(events)
        assert text_of(events) == enwfilter.convert(path), path.name
        # One numbering: the paragraphs the events give, however they end.
        assert doc.paragraph_count == sum(isinstance(e, Paragraph) for e in events)


@pytest.mark.parametrize("first, last", [(1, 1), (2, 4), (3, None), (6, None), (40, None)])
def test_paging_equals_the_paragraphs_of_the_text_output(documents, first, last):
    for path in documents[:12]:
        with enwfilter.open(path) as doc:
            assert text_of(doc.paragraphs(first, last)) == enwfilter.convert(path, paragraphs=(first, last)), path.name


def test_a_document_reads_again_from_the_start_and_pages_in_between():
    f = io.BytesIO(REPORT.read_bytes())
    with enwfilter.open(f) as doc:
        whole = list(doc)
        assert list(doc.paragraphs(8, 9)) == list(enwfilter.open(REPORT).paragraphs(8, 9))
        assert list(doc) == whole


def test_the_values_of_a_table_row():
    # The report's table heading: bold words at a left, a decimal and a
    # centred stop of its ruler.
    events = list(enwfilter.open(REPORT).paragraphs(8, 8))
    para = events[0]
    assert isinstance(para, Paragraph)
    assert all(isinstance(t, TabStop) for t in para.layout.tabs)
    assert para.layout.tabs == (("left", 2880, 0), ("decimal", 5760, ord(".")), ("center", 7632, 0))
    assert (para.layout.margin_left, para.layout.margin_right, para.layout.align) == (720, 10080, "left")
    runs = [e for e in events if isinstance(e, Run)]
    assert [r.text for r in runs] == ["Product", "Units", "Price £", "Area"]
    assert all(r.attrs == Attr.BOLD for r in runs)
    assert [r.columns for r in runs] == [7, 5, 7, 4]
    tabs = [e for e in events if isinstance(e, Tab)]
    assert [t.stop.kind for t in tabs] == ["left", "decimal", "center"]
    assert all(t.start < t.end for t in tabs)
    assert isinstance(events[-1], ParagraphEnd) and events[-1].reason == "break"


def test_a_region_open_at_the_first_paragraph_is_started_again():
    events = list(enwfilter.open(REPORT))
    at = next(i for i, e in enumerate(events) if isinstance(e, RegionStart))
    before = sum(isinstance(e, ParagraphEnd) for e in events[:at])
    paged = list(enwfilter.open(REPORT).paragraphs(before + 2))
    assert isinstance(paged[0], RegionStart) and paged[0].kind == events[at].kind


def test_raw_runs_are_bytes():
    runs = [e for e in enwfilter.open(REPORT, encoding="raw") if isinstance(e, Run)]
    assert runs and all(isinstance(r.text, bytes) for r in runs)
    assert b"Price \x9c" in [r.text for r in runs]


def test_a_reading_left_half_done_is_stopped(documents):
    long = documents[-1]
    for _ in range(20):
        doc = enwfilter.open(long)
        it = iter(doc)
        next(it)
        doc.close()
        assert list(it) == []
    with enwfilter.open(io.BytesIO(long.read_bytes())) as doc:
        next(iter(doc))
    del doc, it  # dropped with readings under way


class Failing(io.BytesIO):
    """Raises once `limit` bytes have been read, over every pass."""

    def __init__(self, data, limit):
        super().__init__(data)
        self.limit = limit
        self.done = 0

    def read(self, n=-1):
        if self.done > self.limit:
            raise TimeoutError("the tape stopped")
        chunk = super().read(n)
        self.done += len(chunk)
        return chunk


@pytest.mark.parametrize("during", ["identification", "reading"])
def test_an_exception_of_the_file_object_is_raised_again(documents, during):
    # Identification reads the whole document first, then the reading does,
    # on its own thread: the exception comes from either.
    data = documents[-1].read_bytes()
    limit = 100_000 if during == "identification" else len(data) + 100_000
    with pytest.raises(TimeoutError) as caught:
        for _ in enwfilter.open(Failing(data, limit)):
            pass
    assert caught.traceback[-1].name == "read"


@pytest.mark.parametrize(
    "src, error",
    [
        (b"", enwfilter.NotADocument),
        (io.BytesIO(b"memo"), enwfilter.NotADocument),
        ("/nonexistent.enw", FileNotFoundError),
        (3.5, TypeError),
    ],
)
def test_open_fails_at_once(src, error):
    with pytest.raises(error):
        enwfilter.open(src)


def test_an_unknown_code_page_fails_at_once():
    with pytest.raises(LookupError):
        enwfilter.open(REPORT, encoding="no-such-page")
