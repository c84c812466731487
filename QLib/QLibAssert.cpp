/*
 * Reports a failed library assertion on stderr, flushes the stream and aborts the process.
 */
#include "QLib/QLibAssert.h"

#include <cstdio>
#include <cstdlib>

void QLibAssertFailed(const char* condition, const char* path, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, path, line);
    std::fflush(stderr);
    std::abort();
}
