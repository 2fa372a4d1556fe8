/*
 * Resets the driver around each test and converts bytes to and from hex text.
 */
#include "driver_fixture.h"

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
    info = usualSettings();
    SetComInfo(&info);
}

void DriverTest::TearDown()
{
    resetDriver();
    // resetDriver leaves comInfo as it is, so the settings record is detached separately.
    SetComInfo(nullptr);
}
