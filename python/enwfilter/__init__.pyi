# The typed interface of enwfilter; see the docstrings in __init__.py.
import enum
import os
from typing import BinaryIO, Dict, Iterator, List, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload

Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, BinaryIO]
Paragraphs = Union[None, int, str, Tuple[int, Optional[int]]]
Name = Union[str, bytes]
# The formats whose output is text (a str but with encoding="raw"), and
# those whose output is bytes.
TextFormat = Literal["text", "html", "md", "json", "rtf", "fodt", "trace"]
BinaryFormat = Literal["odt", "docx"]

__version__: str

class Error(Exception): ...
class NotADocument(Error, ValueError):
    reasons: Tuple[str, ...]
    def __init__(self, message: str, reasons: Sequence[str] = ...) -> None: ...

class StrictFailure(Error, ValueError):
    warnings: List[str]
    def __init__(self, message: str, warnings: List[str]) -> None: ...

class DamagedDocument(StrictFailure): ...

class Format(NamedTuple):
    name: str
    extension: str
    binary: bool
    summary: str

FORMATS: Dict[str, Format]

class Identification(NamedTuple):
    verdict: str  # "document", "damaged document" or "not a document"
    confidence: float
    reasons: Tuple[str, ...]
    size: Optional[int]
    text_length: int
    damage: Tuple[str, ...]
    @property
    def is_document(self) -> bool: ...

class Attr(enum.IntFlag):
    NONE = 0
    BOLD = 4
    UNDERLINE = 8
    ITALIC = 16
    SHADED = 1024
    STRIKE = 2048

# The events and their parts are struct sequences: tuples with named fields.
class TabStop(Tuple[str, int, int]):
    @property
    def kind(self) -> str: ...  # 'left', 'right', 'center' or 'decimal'
    @property
    def position(self) -> int: ...  # twips
    @property
    def decimal_char(self) -> int: ...

class Layout(Tuple[int, int, int, int, int, str, int, Tuple[TabStop, ...]]):
    @property
    def margin_left(self) -> int: ...
    @property
    def margin_right(self) -> int: ...
    @property
    def indent_left(self) -> int: ...
    @property
    def indent_right(self) -> int: ...
    @property
    def indent_first(self) -> int: ...
    @property
    def align(self) -> str: ...  # 'left' or 'justify'
    @property
    def char_height(self) -> int: ...  # half points
    @property
    def tabs(self) -> Tuple[TabStop, ...]: ...

class Paragraph(Tuple[Layout]):
    @property
    def layout(self) -> Layout: ...

class ParagraphEnd(Tuple[str]):
    @property
    def reason(self) -> str: ...  # 'break', 'region' or 'text'

class Run(Tuple[Union[str, bytes], Attr, int]):
    @property
    def text(self) -> Union[str, bytes]: ...  # bytes with encoding='raw'
    @property
    def attrs(self) -> Attr: ...
    @property
    def columns(self) -> int: ...

class Tab(Tuple[int, int, Optional[TabStop], Attr]):
    @property
    def start(self) -> int: ...
    @property
    def end(self) -> int: ...
    @property
    def stop(self) -> Optional[TabStop]: ...
    @property
    def attrs(self) -> Attr: ...

class Mark(Tuple[Attr]):
    @property
    def attrs(self) -> Attr: ...

class RegionStart(Tuple[int]):
    @property
    def kind(self) -> int: ...

class RegionEnd(Tuple[()]): ...
class EndOfText(Tuple[()]): ...

Event = Union[Paragraph, ParagraphEnd, Run, Tab, Mark, RegionStart, RegionEnd, EndOfText]

class Document:
    identification: Identification
    warnings: List[str]
    paragraph_count: Optional[int]
    def __init__(
        self, src: Source, encoding: str = ..., *, force: bool = ..., strict: bool = ..., name: Optional[Name] = ...
    ) -> None: ...
    def __iter__(self) -> Iterator[Event]: ...
    def paragraphs(self, first: int, last: Optional[int] = ...) -> Iterator[Event]: ...
    def close(self) -> None: ...
    def __enter__(self) -> Document: ...
    def __exit__(self, *exc: object) -> None: ...

def filter_path() -> str: ...
def identify(src: Source) -> Identification: ...
# With encoding="raw" every format gives bytes.  This overload comes first,
# so it is the one a call with encoding="raw" matches; that the next one
# would match it too (typing has no "str but not 'raw'") is the overlap
# mypy reports, and ignored here.
@overload
def convert(  # type: ignore[misc]
    src: Source,
    to: str = ...,
    *,
    encoding: Literal["raw"],
    paragraphs: Paragraphs = ...,
    force: bool = ...,
    strict: bool = ...,
    warnings: Optional[List[str]] = ...,
    name: Optional[Name] = ...,
    json_lines: bool = ...,
    page: str = ...,
) -> bytes: ...
@overload
def convert(
    src: Source,
    to: TextFormat = ...,
    encoding: str = ...,
    paragraphs: Paragraphs = ...,
    *,
    force: bool = ...,
    strict: bool = ...,
    warnings: Optional[List[str]] = ...,
    name: Optional[Name] = ...,
    json_lines: bool = ...,
    page: str = ...,
) -> str: ...
@overload
def convert(
    src: Source,
    to: BinaryFormat,
    encoding: str = ...,
    paragraphs: Paragraphs = ...,
    *,
    force: bool = ...,
    strict: bool = ...,
    warnings: Optional[List[str]] = ...,
    name: Optional[Name] = ...,
    json_lines: bool = ...,
    page: str = ...,
) -> bytes: ...
@overload
def convert(
    src: Source,
    to: str,
    encoding: str = ...,
    paragraphs: Paragraphs = ...,
    *,
    force: bool = ...,
    strict: bool = ...,
    warnings: Optional[List[str]] = ...,
    name: Optional[Name] = ...,
    json_lines: bool = ...,
    page: str = ...,
) -> Union[str, bytes]: ...
def open(
    src: Source, encoding: str = ..., *, force: bool = ..., strict: bool = ..., name: Optional[Name] = ...
) -> Document: ...
