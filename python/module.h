// What the parts of the native module share: the filter loaded for the
// process, and how a reading ended.
#ifndef ENWPY_MODULE_H
#define ENWPY_MODULE_H

#include <memory>
#include <string>

#include <vector>

#include "charset.h"
#include "enwfilter.h"
#include "identify.h"

namespace enwpy {

// How a conversion or a reading ended; the Python half turns each into its
// result or its exception.
enum Status : int {
    STATUS_OK = 0,
    STATUS_NOT_A_DOCUMENT = 1, // the header was refused
    STATUS_NO_MEMORY = 2,      // the filter, or the output, could not allocate
    STATUS_OS_ERROR = 3,       // the file failed to open or to read: errno given
    STATUS_BAD_ENCODING = 4,   // iconv does not know the code page
};

// Failures of a conversion beside the core's (enwhost::Failure, whose
// values come first).
constexpr int FAILURE_BAD_ENCODING = 100; // iconv does not know the code page
constexpr int FAILURE_OUTPUT = 101;       // the output could not be completed

// The filter's entry table; throws ImportError before load_filter().
const VwRtns &filter_rtns();

// The code page called `name`, made once for the process and shared by
// every reading (each makes its own converter); null when iconv does not
// know it.  Thread-safe.
std::shared_ptr<const enwhost::Charset> charset_for(const std::string &name);

// What identification found wrong with a document that is read anyway, in
// enwconv's words: none, or one message.
std::vector<std::string> damage_texts(const enwhost::Identification &id);

} // namespace enwpy

#endif
