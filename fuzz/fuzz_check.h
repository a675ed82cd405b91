/*
 * Reports a false condition's text and place on stderr, then aborts.
 */
#pragma once
// A failed property ends the run the way libFuzzer records as a crash.

#include <cstdio>
#include <cstdlib>

// Unlike assert, this still checks under NDEBUG. The do/while (false) makes it one statement, so
// it can stand unbraced before an else.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
