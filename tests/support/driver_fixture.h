// A clean driver for every test: empty lists, zeroed image, fresh counters
// and a settings record of the test's own. The test kit's makers (replies,
// settings, requests, screen items, whole exchanges) are named here without
// their namespace, as every test uses them.
#ifndef TARVIK_TESTS_DRIVER_FIXTURE_H
#define TARVIK_TESTS_DRIVER_FIXTURE_H

#include "core/instance/tarvik.h"
#include "driver_setup.h"
#include "kit/driver_reset.h"
#include "kit/exchanges.h"
#include "kit/replies.h"
#include "kit/requests.h"
#include "kit/settings.h"
#include "tarvik.h"
#include "tarvik_internal.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

using kit::addressText;
using kit::Answer;
using kit::Finished;
using kit::goodReply;
using kit::makeVar;
using kit::resetDriver;
using kit::runExchange;
using kit::ScreenItems;
using kit::step;
using kit::sumChars;
using kit::usualSettings;

// Bytes from a string of hex digits ("02 67 46"); blanks are ignored.
QByteArray hexBytes(const char *hex);

// Hex text of bytes, upper case, blank-separated: for readable failures.
std::string toHex(const QByteArray &bytes);

class DriverTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A read request of a requester (kind, id) for info's station and node.
    RW_VAR request(int area, int address, int count, int kind = 0, int id = -1) const
    {
        return kit::requestFor(info, area, address, count, kind, id);
    }

    COM_INFO info;
};

#endif
