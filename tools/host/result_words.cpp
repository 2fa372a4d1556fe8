/*
 * Turns the driver's numbers into printable words: result codes go through a function pointer
 * stored once and read atomically, while callback statuses and journal sources use fixed text that
 * needs no loaded library.
 */
#include "result_words.h"

#include <atomic>

namespace
{

// Set once, when the library is loaded; read by any thread that prints.
std::atomic<const char *(*)(int)> libraryWords{nullptr};

} // namespace

void useResultText(const char *(*resultText)(int code))
{
    // Release pairs with the acquire in resultMeaning: a thread that sees the pointer also sees
    // what this thread wrote before it.
    libraryWords.store(resultText, std::memory_order_release);
}

QString resultMeaning(int code)
{
    const auto words = libraryWords.load(std::memory_order_acquire);
    if (!words)
        return QStringLiteral("code %1 (no driver loaded)").arg(code);
    // fromLatin1 copies the characters, so the result does not depend on the library's buffer.
    return QString::fromLatin1(words(code));
}

bool isGoodResult(int code)
{
    return code == TARVIK_RESULT_GOOD || code == TARVIK_RESULT_GOOD_REMOTE;
}

QString callbackMeaning(int status)
{
    switch (status) {
    case TARVIK_CALLBACK_DONE:
        return QStringLiteral("read done");
    case TARVIK_CALLBACK_FAILED:
        return QStringLiteral("read failed: its exchange was dropped, it was purged after another "
                              "was dropped, or it cannot be framed");
    default:
        return QStringLiteral("unknown status");
    }
}

const SourceWords *sourceWords(int source)
{
    static constexpr SourceWords words[] = {
        {"read list", "read_list"}, // TARVIK_SOURCE_READ_LIST
        {"write", "write"},         // TARVIK_SOURCE_WRITES
        {"one-shot", "one_shot"},   // TARVIK_SOURCE_ONCE
    };
    static_assert(TARVIK_SOURCE_READ_LIST == 0 && TARVIK_SOURCE_WRITES == 1 &&
                      TARVIK_SOURCE_ONCE == 2,
                  "the words are in the order of the sources' numbers");
    // Both bounds guard the index: 2 gives "one-shot", 3 or -1 gives null. The table is static, so
    // the pointer stays valid after the return.
    return source >= TARVIK_SOURCE_READ_LIST && source <= TARVIK_SOURCE_ONCE ? &words[source]
                                                                             : nullptr;
}
