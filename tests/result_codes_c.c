/* The codes' header compiled as C, as a C host includes it: its constants
   and TarvikResultText as a C translation unit sees them, for
   result_codes_test to compare with what C++ sees. */
#include "tarvik_codes.h"

_Static_assert(sizeof(TARVIK_RESULT_GOOD) == 4 && sizeof(TARVIK_RESULT_WRONG_LENGTH_LAST) == 4,
               "the codes are 32-bit ints");

const int tarvikCodesFromC[] = {
    TARVIK_RESULT_RETRIED,
    TARVIK_RESULT_GOOD,
    TARVIK_RESULT_GOOD_REMOTE,
    TARVIK_RESULT_REMOTE,
    TARVIK_RESULT_OWNER_STEPS,
    TARVIK_RESULT_REJECTED_FIRST,
    TARVIK_RESULT_REJECTED_LAST,
    TARVIK_RESULT_NO_REPLY_FIRST,
    TARVIK_RESULT_NO_REPLY_LAST,
    TARVIK_RESULT_WRONG_LENGTH_FIRST,
    TARVIK_RESULT_WRONG_LENGTH_LAST,
    TARVIK_RESULT_UNKNOWN_OUTCOME,
    TARVIK_CALLBACK_DONE,
    TARVIK_CALLBACK_FAILED,
    TARVIK_SOURCE_READ_LIST,
    TARVIK_SOURCE_WRITES,
    TARVIK_SOURCE_ONCE,
};
const int tarvikCodesFromCCount = sizeof tarvikCodesFromC / sizeof tarvikCodesFromC[0];

const char *tarvikResultTextFromC(int code)
{
    return TarvikResultText(code);
}
