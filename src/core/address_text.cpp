// Address texts as the host's screens write them: the conversion is the
// lists layer's (lists/address_digits.h), which builds the read lists with it.
#include "lists/address_digits.h"
#include "tarvik_internal.h"

int StringAddressToInt(int areaType, QString text)
{
    return lists::convertedAddress(areaType, text);
}
