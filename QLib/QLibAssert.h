#pragma once
// Broken preconditions inside the image library end the program with one line on stderr:
//   "Assertion failed: <condition>, file <path>, line <number>"
// The path is the library's own short source path ("QLib/QROIL", ...), not the build path, so
// the message reads the same on every machine.

[[noreturn]] void QLibAssertFailed(const char* condition, const char* path, int line);

// The condition's source text is the message: write it exactly as it should read.
#define QLIB_ASSERT(cond, path)                                                                   \
    do {                                                                                          \
        if (!(cond))                                                                              \
            QLibAssertFailed(#cond, path, __LINE__);                                              \
    } while (0)

// For conditions whose message text differs from the C++ spelling (e.g. list counts).
#define QLIB_ASSERT_TEXT(cond, text, path)                                                        \
    do {                                                                                          \
        if (!(cond))                                                                              \
            QLibAssertFailed(text, path, __LINE__);                                               \
    } while (0)
