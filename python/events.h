// The events of a document for Python: a reading runs the event layer on a
// thread of its own and hands the events over in batches, through a queue
// of at most a few batches, so memory stays flat however long the
// document; the Python thread turns each into a small object (a struct
// sequence: a named tuple made in C) as the iterator reaches it.
#ifndef ENWPY_EVENTS_H
#define ENWPY_EVENTS_H

#include <pybind11/pybind11.h>

namespace enwpy {

// Adds the event types and the reading class to the module.
void bind_events(pybind11::module_ &m);

} // namespace enwpy

#endif
