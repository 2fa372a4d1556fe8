/*
 * Prints reports on stderr through the printf family. fail flushes its message before the trap,
 * because a trap ends the process without closing streams, and trace stays silent unless the
 * once-read environment switch is set.
 */
#include "check_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{

void fail(const char *format, ...)
{
    std::fprintf(stderr, "\n*** invariant broken: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    __builtin_trap();
}

bool tracing()
{
    static const bool on = std::getenv("TARVIK_FUZZ_TRACE") != nullptr;
    return on;
}

void trace(const char *format, ...)
{
    if (!tracing())
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

} // namespace fuzz
