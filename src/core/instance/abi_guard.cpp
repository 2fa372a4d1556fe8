// Compile-time guard of the records' layout. A build against a Qt whose
// string and byte array handles are not one pointer wide (Qt 6), or any
// change of a record, fails here instead of corrupting the host's memory.
#include "core/instance/abi_layout.h"
#include "tarvik_records.h"

#include <QtCore/QtGlobal>

#include <cstddef>
#include <type_traits>

static_assert(QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0),
              "libTarvik's records use Qt 5's one-pointer QString and QByteArray");
static_assert(sizeof(QString) == sizeof(void *), "QString must be one pointer wide");
static_assert(sizeof(QByteArray) == sizeof(void *), "QByteArray must be one pointer wide");
static_assert(sizeof(int) == 4, "int must be 32 bits");

static_assert(std::is_standard_layout<RW_VAR>::value, "RW_VAR must be standard layout");
static_assert(offsetof(RW_VAR, ownerKind) == record_layout::rwvar::ownerKind, "RW_VAR.ownerKind");
static_assert(offsetof(RW_VAR, result) == record_layout::rwvar::result, "RW_VAR.result");
static_assert(offsetof(RW_VAR, label) == record_layout::rwvar::label, "RW_VAR.label");
static_assert(offsetof(RW_VAR, addrText) == record_layout::rwvar::addrText, "RW_VAR.addrText");
static_assert(offsetof(RW_VAR, areaType) == record_layout::rwvar::areaType, "RW_VAR.areaType");
static_assert(offsetof(RW_VAR, address) == record_layout::rwvar::address, "RW_VAR.address");
static_assert(offsetof(RW_VAR, station) == record_layout::rwvar::station, "RW_VAR.station");
static_assert(offsetof(RW_VAR, count) == record_layout::rwvar::count, "RW_VAR.count");
static_assert(offsetof(RW_VAR, aux1) == record_layout::rwvar::aux1, "RW_VAR.aux1");
static_assert(offsetof(RW_VAR, aux2) == record_layout::rwvar::aux2, "RW_VAR.aux2");
static_assert(offsetof(RW_VAR, data) == record_layout::rwvar::data, "RW_VAR.data");
static_assert(sizeof(RW_VAR) == record_layout::rwvar::size, "RW_VAR size");

static_assert(std::is_standard_layout<Protocol>::value, "Protocol must be standard layout");
static_assert(offsetof(Protocol, frame) == record_layout::protocol::frame, "Protocol.frame");
static_assert(offsetof(Protocol, sendLen) == record_layout::protocol::sendLen, "Protocol.sendLen");
static_assert(offsetof(Protocol, replyLen) == record_layout::protocol::replyLen,
              "Protocol.replyLen");
static_assert(offsetof(Protocol, dataPos) == record_layout::protocol::dataPos, "Protocol.dataPos");
static_assert(offsetof(Protocol, dataLen) == record_layout::protocol::dataLen, "Protocol.dataLen");
static_assert(offsetof(Protocol, var) == record_layout::protocol::var, "Protocol.var");
static_assert(offsetof(Protocol, reserved1) == record_layout::protocol::reserved1,
              "Protocol.reserved1");
static_assert(offsetof(Protocol, reserved3) == record_layout::protocol::reserved3,
              "Protocol.reserved3");
static_assert(sizeof(Protocol) == record_layout::protocol::size, "Protocol size");

static_assert(std::is_standard_layout<COM_INFO>::value, "COM_INFO must be standard layout");
static_assert(offsetof(COM_INFO, blockSize) == record_layout::cominfo::word(4), "COM_INFO word 4");
static_assert(offsetof(COM_INFO, stationNo) == record_layout::cominfo::word(6), "COM_INFO word 6");
static_assert(offsetof(COM_INFO, retryLimit) == record_layout::cominfo::word(7), "COM_INFO word 7");
static_assert(offsetof(COM_INFO, retryCount) == record_layout::cominfo::word(8), "COM_INFO word 8");
static_assert(offsetof(COM_INFO, multiStation) == record_layout::cominfo::word(9),
              "COM_INFO word 9");
static_assert(offsetof(COM_INFO, hostWord10) == record_layout::cominfo::word(10),
              "COM_INFO word 10");
static_assert(offsetof(COM_INFO, frameTotal) == record_layout::cominfo::word(11),
              "COM_INFO word 11");
static_assert(offsetof(COM_INFO, frameIndex) == record_layout::cominfo::word(12),
              "COM_INFO word 12");
static_assert(offsetof(COM_INFO, hostWord13) == record_layout::cominfo::word(13),
              "COM_INFO word 13");
static_assert(offsetof(COM_INFO, relayMode) == record_layout::cominfo::word(14),
              "COM_INFO word 14");
static_assert(offsetof(COM_INFO, localNode) == record_layout::cominfo::word(15),
              "COM_INFO word 15");
static_assert(offsetof(COM_INFO, writeMode) == record_layout::cominfo::word(16),
              "COM_INFO word 16");
static_assert(offsetof(COM_INFO, cycleDone) == record_layout::cominfo::word(17),
              "COM_INFO word 17");
static_assert(offsetof(COM_INFO, callbackTag) == record_layout::cominfo::word(18),
              "COM_INFO word 18");
static_assert(sizeof(COM_INFO) == record_layout::cominfo::size, "COM_INFO size");

static_assert(std::is_standard_layout<EXTENDVAR>::value, "EXTENDVAR must be standard layout");
static_assert(offsetof(EXTENDVAR, address) == record_layout::extendvar::address,
              "EXTENDVAR.address");
static_assert(offsetof(EXTENDVAR, value) == record_layout::extendvar::value, "EXTENDVAR.value");
static_assert(sizeof(EXTENDVAR) == record_layout::extendvar::size, "EXTENDVAR size");

static_assert(std::is_standard_layout<VAR_ITEM>::value, "VAR_ITEM must be standard layout");
static_assert(offsetof(VAR_ITEM, areaType) == record_layout::varitem::areaType,
              "VAR_ITEM.areaType");
static_assert(offsetof(VAR_ITEM, station) == record_layout::varitem::station, "VAR_ITEM.station");
static_assert(offsetof(VAR_ITEM, hostData) == record_layout::varitem::hostData,
              "VAR_ITEM.hostData");
static_assert(offsetof(VAR_ITEM, addrText) == record_layout::varitem::addrText,
              "VAR_ITEM.addrText");
static_assert(offsetof(VAR_ITEM, label) == record_layout::varitem::label, "VAR_ITEM.label");
static_assert(offsetof(VAR_ITEM, count) == record_layout::varitem::count, "VAR_ITEM.count");
static_assert(sizeof(VAR_ITEM) == record_layout::varitem::size, "VAR_ITEM size");

static_assert(sizeof(CallBackFunc) == sizeof(void *), "CallBackFunc is a plain function pointer");
