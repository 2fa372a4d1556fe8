// How a fuzz check reports. A broken invariant prints what broke and traps,
// so libFuzzer keeps the input. With TARVIK_FUZZ_TRACE set, every checked
// call is printed on stderr too: for reading what a crashing input does.
#ifndef TARVIK_FUZZ_CHECK_REPORT_H
#define TARVIK_FUZZ_CHECK_REPORT_H

namespace fuzz
{

[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(__VA_ARGS__);                                                             \
    } while (0)

bool tracing();
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fuzz

#endif
