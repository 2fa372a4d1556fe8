/*
 * Moves the read list past entries no frame can carry, counting them per station in the
 * diagnostics.
 */
#include "core/lists/set_aside.h"

#include "core/diagnostics/diagnostics.h"
#include "core/exchange/request_copy.h"

namespace set_aside
{

int passOver(Tarvik &d, int most)
{
    const RW_VAR *last = nullptr;
    const int passed = passOver(
        d.readAside, d.readList, most,
        [&d](int station, quint32 n) { diag::requestsWithoutFrame(d, station, n); }, &last);
    // If last is still null, exchangeRequest keeps its earlier request.
    if (last)
        request_copy::copy(d.exchangeRequest, *last);
    return passed;
}

} // namespace set_aside
