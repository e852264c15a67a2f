#include "events.h"

#include <structmember.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "charset.h"
#include "conversion.h"
#include "document_events.h"
#include "document_reader.h"
#include "module.h"
#include "source.h"

namespace py = pybind11;
using namespace enwhost;

namespace enwpy {

namespace {

// A batch is handed over when it holds this many events or this much text.
constexpr size_t BATCH_EVENTS = 4096;
constexpr size_t BATCH_TEXT = size_t{1} << 18;
// Batches filled and not yet taken: the reader waits beyond this.
constexpr size_t QUEUED_BATCHES = 2;

// ---------------------------------------------------------------------------
// The Python types: struct sequences, made once for the module.

enum EventType : uint8_t {
    EV_PARAGRAPH,
    EV_PARAGRAPH_END,
    EV_RUN,
    EV_TAB,
    EV_MARK,
    EV_REGION_START,
    EV_REGION_END,
    EV_END_OF_TEXT,
    EV_TYPES
};

struct TypeShape {
    const char *name; // module-qualified
    const char *doc;
    std::vector<PyStructSequence_Field> fields;
};

// The types, made once; kept for the life of the process, as the module is.
PyTypeObject *eventTypes[EV_TYPES];
PyTypeObject *layoutType;
PyTypeObject *tabStopType;

PyTypeObject *make_type(const TypeShape &shape)
{
    std::vector<PyStructSequence_Field> fields = shape.fields;
    fields.push_back({nullptr, nullptr});
    // The description must outlive the type: its strings are literals, and
    // the field array is kept.
    auto *kept = new std::vector<PyStructSequence_Field>(std::move(fields));
    auto *desc = new PyStructSequence_Desc{shape.name, shape.doc, kept->data(), static_cast<int>(kept->size() - 1)};
    PyTypeObject *type = PyStructSequence_NewType(desc);
    if (!type)
        throw py::error_already_set();
    return type;
}

void make_types()
{
    layoutType = make_type({"enwfilter.Layout",
                            "The layout of a paragraph, in twips from the left edge of the text area (144 to a "
                            "column); the character height in half points.",
                            {{"margin_left", "left margin"},
                             {"margin_right", "right margin: the last column a line may fill starts here"},
                             {"indent_left", "left edge of the lines"},
                             {"indent_right", "taken from the right margin"},
                             {"indent_first", "left edge of the first line"},
                             {"align", "'left' or 'justify'"},
                             {"char_height", "character height in half points"},
                             {"tabs", "the tab stops, a tuple of TabStop by position"}}});
    tabStopType = make_type({"enwfilter.TabStop",
                             "A tab stop.",
                             {{"kind", "'left', 'right', 'center' or 'decimal'"},
                              {"position", "twips from the left edge of the text area"},
                              {"decimal_char", "for a decimal stop, the code of the character aligned on it; else 0"}}});
    eventTypes[EV_PARAGRAPH] = make_type(
        {"enwfilter.Paragraph", "A paragraph starts, with the layout it has.", {{"layout", "its Layout"}}});
    eventTypes[EV_PARAGRAPH_END] =
        make_type({"enwfilter.ParagraphEnd",
                   "The paragraph ends.",
                   {{"reason", "'break' (a paragraph break), 'region' (a region starts or ends) or 'text' "
                               "(the text ends)"}}});
    eventTypes[EV_RUN] = make_type({"enwfilter.Run",
                                    "Text with one set of attributes.",
                                    {{"text", "the characters (bytes with encoding='raw')"},
                                     {"attrs", "the attributes, an Attr"},
                                     {"columns", "the character codes it came from, one ruler column each"}}});
    eventTypes[EV_TAB] = make_type({"enwfilter.Tab",
                                    "A tab: where it takes the text, in twips.",
                                    {{"start", "the position the tab starts at"},
                                     {"end", "the position the text after it starts at"},
                                     {"stop", "the TabStop that decided it, or None (the next half inch)"},
                                     {"attrs", "the attributes, an Attr"}}});
    eventTypes[EV_MARK] =
        make_type({"enwfilter.Mark", "A mark (marker code 10), with no character.", {{"attrs", "an Attr"}}});
    eventTypes[EV_REGION_START] =
        make_type({"enwfilter.RegionStart", "A region starts.", {{"kind", "1, 2 or 3, the marker code's kind"}}});
    eventTypes[EV_REGION_END] = make_type({"enwfilter.RegionEnd", "The innermost region ends.", {}});
    eventTypes[EV_END_OF_TEXT] = make_type({"enwfilter.EndOfText", "The text has ended.", {}});
}

// Names made once: the values of the str fields.
struct Names {
    py::str left{"left"}, justify{"justify"}, right{"right"}, center{"center"}, decimal{"decimal"};
    py::str brk{"break"}, region{"region"}, text{"text"};
};
Names *names;

// Attr (enwfilter.Attr, an IntFlag) for each set of attributes met, made
// once each.
py::object *attrFactory;
std::unordered_map<Attrs, py::object> *attrObjects;

py::object attr_object(Attrs attrs)
{
    auto it = attrObjects->find(attrs);
    if (it != attrObjects->end())
        return it->second;
    py::object made = (*attrFactory)(attrs);
    attrObjects->emplace(attrs, made);
    return made;
}

void set_attr_factory(py::object factory)
{
    *attrFactory = std::move(factory);
    attrObjects->clear();
}

// A struct sequence of `type` from `items`, each a new reference.
py::object make_struct(PyTypeObject *type, std::initializer_list<py::object> items)
{
    PyObject *o = PyStructSequence_New(type);
    if (!o)
        throw py::error_already_set();
    Py_ssize_t i = 0;
    for (const py::object &item : items)
        PyStructSequence_SetItem(o, i++, item.inc_ref().ptr());
    return py::reinterpret_steal<py::object>(o);
}

const py::str &tab_kind(int32_t type)
{
    switch (type) {
    case SO_TAB_RIGHT:
        return names->right;
    case SO_TAB_CENTER:
        return names->center;
    case SO_TAB_DECIMAL:
        return names->decimal;
    default:
        return names->left;
    }
}

py::object tab_stop(const TabStopInfo &t)
{
    return make_struct(tabStopType, {tab_kind(t.type), py::int_(t.position),
                                     py::int_(t.type == SO_TAB_DECIMAL ? t.decimalChar : 0)});
}

py::object layout_object(const ParagraphLayout &l)
{
    py::tuple tabs(l.tabs.size());
    for (size_t i = 0; i < l.tabs.size(); ++i)
        tabs[i] = tab_stop(l.tabs[i]);
    return make_struct(layoutType, {py::int_(l.marginLeft), py::int_(l.marginRight), py::int_(l.indentLeft),
                                    py::int_(l.indentRight), py::int_(l.indentFirst),
                                    l.align == SO_ALIGN_JUSTIFY ? names->justify : names->left,
                                    py::int_(l.charHeight), tabs});
}

// ---------------------------------------------------------------------------
// The events as the reader thread keeps them: in batches, the text of all
// of a batch's runs in one string.

struct Event {
    EventType type;
    Attrs attrs = 0;
    int32_t value = 0;   // EV_PARAGRAPH: index of the layout; EV_PARAGRAPH_END: ParagraphEnd;
                         // EV_REGION_START: the kind; EV_RUN: the columns
    size_t textAt = 0;   // EV_RUN: its text in Batch::text
    size_t textLen = 0;
    TabEvent tab;        // EV_TAB
};

struct Batch {
    std::vector<Event> events;
    std::vector<ParagraphLayout> layouts;
    std::string text;

    void clear()
    {
        events.clear();
        layouts.clear();
        text.clear();
    }
    bool full() const { return events.size() >= BATCH_EVENTS || text.size() >= BATCH_TEXT; }
};

// ---------------------------------------------------------------------------
// A reading: the reader thread, the queue, and the Python iterator.

class Reading;

class QueueListener : public DocumentListener {
public:
    explicit QueueListener(Reading &r) : reading_(r) {}
    void begin_paragraph(const ParagraphLayout &layout) override;
    void end_paragraph(ParagraphEnd why) override;
    void text(std::string_view utf8, size_t columns, Attrs attrs) override;
    void tab(const TabEvent &tab, Attrs attrs) override;
    void mark(Attrs attrs) override;
    void begin_region(int32_t kind) override;
    void end_region() override;
    void end_of_text() override;

private:
    Event &add(EventType type, Attrs attrs = 0, int32_t value = 0);
    Reading &reading_;
};

class Reading {
public:
    // With the GIL held: `source` and `charset` stay with the reading.
    Reading(std::unique_ptr<Source> source, std::shared_ptr<const Charset> charset, long first, long last)
        : source_(std::move(source)), charset_(std::move(charset)), range_{first, last}, hasRange_(first > 0),
          guard_(source_->block(), &cancelled_, false)
    {
        thread_ = std::thread([this] { produce(); });
    }

    // With the GIL held (pybind11 holds it for a destructor): the reader
    // may need the GIL for a file object, so it is let go while waiting.
    ~Reading()
    {
        cancel();
        py::gil_scoped_release unlocked;
        if (thread_.joinable())
            thread_.join();
    }

    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;

    // The events of the next batch as Python objects, in a list: one call
    // from Python a batch.  Empty at the end, and once cancelled.
    py::list take()
    {
        py::list out;
        if (cancelled() || !take_batch())
            return out;
        for (const Event &e : current_.events)
            out.append(to_python(e));
        return out;
    }

    // After the events: (status, errno, paragraphs, warnings: [(code,
    // text)]); raises again what a file object raised.
    py::tuple result()
    {
        {
            py::gil_scoped_release unlocked;
            if (thread_.joinable())
                thread_.join();
        }
        if (std::optional<py::error_already_set> raised = source_->take_raised())
            throw std::move(*raised);
        int status = status_;
        int error = 0;
        if (source_->read_error() != 0) {
            status = STATUS_OS_ERROR;
            error = source_->read_error();
        }
        py::list warnings;
        for (const ConversionWarning &w : outcome_.warnings)
            warnings.append(py::make_tuple(int(w.code), w.text));
        return py::make_tuple(status, error, outcome_.paragraphs, warnings);
    }

    // Stops the reading: the rest of the document is not read.
    void cancel()
    {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
        changed_.notify_all();
    }

    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    Batch &filling() { return filling_; }

    // On the reader thread: hands the batch filled over, waiting while the
    // queue is full.
    void hand_over()
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return queue_.size() < QUEUED_BATCHES || cancelled_; });
        if (cancelled_) {
            filling_.clear();
            return;
        }
        queue_.push_back(std::move(filling_));
        if (spare_.empty()) {
            filling_ = Batch{};
        } else {
            filling_ = std::move(spare_.back());
            spare_.pop_back();
        }
        changed_.notify_all();
    }

private:
    void produce()
    {
        QueueListener listener(*this);
        const DocumentInfo info{source_->name()};
        int status = STATUS_OK;
        try {
            // Identified when the document was opened: the core reads it,
            // finds the damage and words the warnings.
            ConversionRequest request;
            request.rtns = &filter_rtns();
            request.charset = charset_.get();
            request.range = hasRange_ ? &range_ : nullptr;
            request.force = true;
            request.rangeName = "paragraphs";
            outcome_ = convert_input(request, guard_.handle(), source_->size(), source_->read_error_field(),
                                     &listener, nullptr, info);
            if (outcome_.failure == Failure::Refused)
                status = STATUS_NOT_A_DOCUMENT;
            else if (outcome_.failure == Failure::NoMemory)
                status = STATUS_NO_MEMORY;
            if (!filling_.events.empty())
                hand_over();
        } catch (const std::bad_alloc &) {
            status = STATUS_NO_MEMORY;
        }
        std::lock_guard<std::mutex> hold(lock_);
        status_ = status;
        finished_ = true;
        changed_.notify_all();
    }

    // With the GIL held: the next batch into current_; false at the end.
    bool take_batch()
    {
        Batch done = std::move(current_);
        done.clear();
        py::gil_scoped_release unlocked;
        std::unique_lock<std::mutex> hold(lock_);
        spare_.push_back(std::move(done));
        changed_.wait(hold, [this] { return !queue_.empty() || finished_; });
        if (queue_.empty()) {
            current_ = Batch{};
            return false;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return true;
    }

    py::object to_python(const Event &e)
    {
        PyTypeObject *type = eventTypes[e.type];
        switch (e.type) {
        case EV_PARAGRAPH: {
            const ParagraphLayout &l = current_.layouts[static_cast<size_t>(e.value)];
            if (!lastLayoutObject_ || l != lastLayout_) {
                lastLayout_ = l;
                lastLayoutObject_ = layout_object(l);
            }
            return make_struct(type, {lastLayoutObject_});
        }
        case EV_PARAGRAPH_END: {
            const auto why = static_cast<ParagraphEnd>(e.value);
            return make_struct(type, {why == ParagraphEnd::Break    ? names->brk
                                      : why == ParagraphEnd::Region ? names->region
                                                                    : names->text});
        }
        case EV_RUN: {
            const char *p = current_.text.data() + e.textAt;
            const auto n = static_cast<Py_ssize_t>(e.textLen);
            py::object text = charset_->raw() ? py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(p, n))
                                              : py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(p, n, "replace"));
            if (!text)
                throw py::error_already_set();
            return make_struct(type, {text, attr_object(e.attrs), py::int_(e.value)});
        }
        case EV_TAB:
            return make_struct(type, {py::int_(e.tab.from), py::int_(e.tab.to),
                                      e.tab.hasStop ? tab_stop(e.tab.stop) : py::none(), attr_object(e.attrs)});
        case EV_MARK:
            return make_struct(type, {attr_object(e.attrs)});
        case EV_REGION_START:
            return make_struct(type, {py::int_(e.value)});
        case EV_REGION_END:
        case EV_END_OF_TEXT:
        case EV_TYPES:
            break;
        }
        return make_struct(type, {});
    }

    std::unique_ptr<Source> source_;
    std::shared_ptr<const Charset> charset_;
    ParagraphRange range_;
    bool hasRange_;
    GuardBlock guard_;

    // Shared between the threads, under lock_.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::vector<Batch> spare_; // taken batches, emptied, for the reader to fill again
    bool finished_ = false;
    std::atomic<bool> cancelled_{false};
    int status_ = STATUS_OK;
    ConversionOutcome outcome_; // written by the reader before finished_

    // The reader thread's own.
    Batch filling_;

    // The Python thread's own.
    Batch current_;
    ParagraphLayout lastLayout_;
    py::object lastLayoutObject_;

    std::thread thread_; // last: started once everything else is made
};

Event &QueueListener::add(EventType type, Attrs attrs, int32_t value)
{
    Batch &b = reading_.filling();
    if (b.full())
        reading_.hand_over();
    Event &e = reading_.filling().events.emplace_back();
    e.type = type;
    e.attrs = attrs;
    e.value = value;
    return e;
}

void QueueListener::begin_paragraph(const ParagraphLayout &layout)
{
    if (reading_.cancelled())
        return;
    Event &e = add(EV_PARAGRAPH);
    Batch &b = reading_.filling();
    e.value = static_cast<int32_t>(b.layouts.size());
    b.layouts.push_back(layout);
}
void QueueListener::end_paragraph(ParagraphEnd why)
{
    if (!reading_.cancelled())
        add(EV_PARAGRAPH_END, 0, static_cast<int32_t>(why));
}
void QueueListener::text(std::string_view utf8, size_t columns, Attrs attrs)
{
    if (reading_.cancelled())
        return;
    Event &e = add(EV_RUN, attrs, static_cast<int32_t>(columns));
    Batch &b = reading_.filling();
    e.textAt = b.text.size();
    e.textLen = utf8.size();
    b.text.append(utf8.data(), utf8.size());
}
void QueueListener::tab(const TabEvent &tab, Attrs attrs)
{
    if (!reading_.cancelled())
        add(EV_TAB, attrs).tab = tab;
}
void QueueListener::mark(Attrs attrs)
{
    if (!reading_.cancelled())
        add(EV_MARK, attrs);
}
void QueueListener::begin_region(int32_t kind)
{
    if (!reading_.cancelled())
        add(EV_REGION_START, 0, kind);
}
void QueueListener::end_region()
{
    if (!reading_.cancelled())
        add(EV_REGION_END);
}
void QueueListener::end_of_text()
{
    if (!reading_.cancelled())
        add(EV_END_OF_TEXT);
}

// read(kind, src, encoding, first, last, name) -> Reading, or (status, errno)
// when the input cannot be opened or the code page is unknown.  `name`, when
// not None, is what the document is called.
py::object start_reading(int kind, const py::object &src, const std::string &encoding, long first, long last,
                         const py::object &name)
{
    std::shared_ptr<const Charset> charset = charset_for(encoding);
    if (!charset)
        return py::make_tuple(int(STATUS_BAD_ENCODING), 0);
    auto source = std::make_unique<Source>(kind, src);
    if (!source->block())
        return py::make_tuple(int(STATUS_OS_ERROR), source->error());
    if (!name.is_none())
        source->rename(py::cast<std::string>(name));
    return py::cast(new Reading(std::move(source), std::move(charset), first, last),
                    py::return_value_policy::take_ownership);
}

} // namespace

void bind_events(py::module_ &m)
{
    make_types();
    names = new Names;
    attrFactory = new py::object(py::module_::import("builtins").attr("int"));
    attrObjects = new std::unordered_map<Attrs, py::object>;

    const char *typeNames[EV_TYPES] = {"Paragraph", "ParagraphEnd", "Run", "Tab", "Mark", "RegionStart", "RegionEnd", "EndOfText"};
    for (int i = 0; i < EV_TYPES; ++i)
        m.attr(typeNames[i]) = py::handle(reinterpret_cast<PyObject *>(eventTypes[i]));
    m.attr("Layout") = py::handle(reinterpret_cast<PyObject *>(layoutType));
    m.attr("TabStop") = py::handle(reinterpret_cast<PyObject *>(tabStopType));
    m.def("set_attr_factory", &set_attr_factory, py::arg("factory"),
          "The callable that makes the attrs of the events from their bits (enwfilter.Attr).");

    py::class_<Reading>(m, "Reading", "One reading of a document's events on a thread of its own.")
        .def("take", &Reading::take, "The events of the next batch, a list; empty at the end.")
        .def("result", &Reading::result, "After the events: (status, errno, paragraphs, warnings).")
        .def("cancel", &Reading::cancel, "Stops the reading.");
    m.def("start_reading", &start_reading, py::arg("kind"), py::arg("src"), py::arg("encoding"), py::arg("first"),
          py::arg("last"), py::arg("name"), "Starts reading a document's events: a Reading, or (status, errno).");
}

} // namespace enwpy
