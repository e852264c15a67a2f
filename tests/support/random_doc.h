// Random documents for property tests: line records of every form in random
// order with random text, rulers and markers, from a seed; optionally
// damaged (cut short, bytes changed).
#ifndef ENW_TESTS_RANDOM_DOC_H
#define ENW_TESTS_RANDOM_DOC_H

#include <cstdint>
#include <random>

#include "doc_builder.h"

namespace enwtest {

// Text bytes with characters, tabs, repeat, indent and attribute codes.
Bytes random_text(std::mt19937 &rng, size_t maxBytes);

// A ruler text of letters, margins and repeat codes.
Bytes random_ruler_text(std::mt19937 &rng, size_t maxBytes);

// About `records` line records of every form, ending with the end-of-text
// header unless `damage`, which may also cut the document or change bytes.
Bytes random_document(uint32_t seed, int records, bool damage = false);

} // namespace enwtest

#endif
