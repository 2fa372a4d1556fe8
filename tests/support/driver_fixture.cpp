/*
 * Gives each test a reset driver with default settings, and turns spaced hex text into bytes and
 * back.
 */
#include "driver_fixture.h"

#include <cstring>

COM_INFO defaultComInfo()
{
    COM_INFO ci;
    // Clears the whole record, so that fields not set below read as zero instead of leftover stack
    // bytes.
    std::memset(&ci, 0, sizeof ci);
    ci.blockSize = 32;
    ci.stationNo = 1;
    ci.retryLimit = 2;
    return ci;
}

RW_VAR makeVar(int areaType, int address, int count, int station)
{
    RW_VAR v;
    v.areaType = areaType;
    v.address = address;
    v.count = count;
    v.station = station;
    return v;
}

QByteArray hexBytes(const char *hex)
{
    QByteArray compact;
    for (const char *p = hex; *p; ++p)
        if (*p != ' ')
            compact.append(*p);
    return QByteArray::fromHex(compact);
}

std::string toHex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

void DriverTest::SetUp()
{
    resetDriver();
    info = defaultComInfo();
    SetComInfo(&info);
}

void DriverTest::TearDown()
{
    resetDriver();
    // The info member ends with the fixture, so null is passed in place of its address.
    SetComInfo(nullptr);
}
