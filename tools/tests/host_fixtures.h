// What the event layer's and the conversion core's tests set up alike: the
// filter's entry table, linked in, and a code page opened by name.
#ifndef ENWHOST_TESTS_HOST_FIXTURES_H
#define ENWHOST_TESTS_HOST_FIXTURES_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "charset.h"
#include "enwfilter.h"

namespace enwtest {

inline VwRtns entry_table()
{
    VwRtns rtns{};
    VwGetRtns(&rtns, VW_RTNS_COUNT);
    return rtns;
}

// The code page `name`; a failure to open it fails the test.
inline std::unique_ptr<enwhost::Charset> open_charset(const std::string &name)
{
    std::string error;
    std::unique_ptr<enwhost::Charset> cs = enwhost::Charset::open(name, error);
    EXPECT_TRUE(cs) << name << ": " << error;
    return cs;
}

} // namespace enwtest

#endif
