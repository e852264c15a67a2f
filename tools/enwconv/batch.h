// --output-dir: one output file per input, inputs converted on several
// threads, with a report and a progress bar.
#ifndef ENWCONV_BATCH_H
#define ENWCONV_BATCH_H

#include "convert_one.h"
#include "options.h"

namespace enwconv {

// Converts every input of `o` into its own file under o.outputDir and
// returns the exit status.
int run_batch(const Options &o, const Conversion &c);

} // namespace enwconv

#endif
