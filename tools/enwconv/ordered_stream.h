// -j N into one output (standard output or -o FILE): the inputs converted
// on several threads, the output the same bytes as one conversion after
// another.
#ifndef ENWCONV_ORDERED_STREAM_H
#define ENWCONV_ORDERED_STREAM_H

#include "convert_one.h"
#include "options.h"
#include "writer.h"

namespace enwconv {

using namespace enwhost;

// Converts every input of `o` into `out`, in input order, with the
// messages of each input on standard error in the same order.  Sets
// `failed` and `warned` as the inputs turn out; `out` is left to the
// caller to flush.
void convert_in_order(const Options &o, const Conversion &c, Writer &out, bool &failed, bool &warned);

} // namespace enwconv

#endif
