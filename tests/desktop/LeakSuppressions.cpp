// Qt's own process-wide objects that it never frees, met by the manual window: the scroller
// that QPdfView grabs for its viewport (kept in a static table with its thread) and the PDF
// library's loader state. Not leaks of the program; the leak checker of the sanitizer build
// would otherwise fail this test program at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QScroller::grabGesture\n"
           "leak:libQt6Pdf.so\n";
}
