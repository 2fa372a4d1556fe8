#include "link/wide_paths.h"

#include "link/hex_digits.h"
#include "link/hex_frame.h"

#ifdef TARVIK_NEON_CHOICE
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#ifdef TARVIK_HEX_FRAME_NEON_SUM
unsigned (*hex_frame::byteSumChosen)(const char *, qint64) = hex_frame::byteSumSimd32;
#endif
#ifdef TARVIK_NEON_CHOICE
bool (*hex_digits::allHexDigitsChosen)(const char *, int) = hex_digits::allHexDigitsPlain;
#endif

namespace wide_paths
{

bool neonPresent()
{
#ifdef TARVIK_NEON_CHOICE
    static const bool present = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
    return present;
#else
    return false;
#endif
}

void chooseLinkPaths(Choice choice)
{
#ifdef TARVIK_NEON_CHOICE
    const bool neon = choice == Choice::Widest && neonPresent();
    hex_frame::byteSumChosen = neon ? hex_frame::byteSumNeon : hex_frame::byteSumSimd32;
    hex_digits::allHexDigitsChosen =
        neon ? hex_digits::allHexDigitsNeon : hex_digits::allHexDigitsPlain;
#else
    Q_UNUSED(choice);
#endif
}

namespace
{

// The choice made when the library is loaded.
[[maybe_unused]] const bool chosenAtLoad = (chooseLinkPaths(Choice::Widest), true);

} // namespace

} // namespace wide_paths
