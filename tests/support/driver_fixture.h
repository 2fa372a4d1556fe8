// A clean driver for every test: empty lists, zeroed image, fresh counters
// and a settings record of the test's own.
#ifndef TARVIK_TESTS_DRIVER_FIXTURE_H
#define TARVIK_TESTS_DRIVER_FIXTURE_H

#include "core/tarvik.h"
#include "driver_reset.h"
#include "driver_setup.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A settings record with usual values: block size 32, station 1, two retries.
COM_INFO defaultComInfo();

// A request with the given range; everything else zero.
RW_VAR makeVar(int areaType, int address, int count, int station = 1);

// Bytes from a string of hex digits ("02 67 46"); blanks are ignored.
QByteArray hexBytes(const char *hex);

// Hex text of bytes, upper case, blank-separated: for readable failures.
std::string toHex(const QByteArray &bytes);

class DriverTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    COM_INFO info;
};

#endif
