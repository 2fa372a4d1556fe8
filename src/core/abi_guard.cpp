// Compile-time guard of the records' layout. A build against a Qt whose
// string and byte array handles are not one pointer wide (Qt 6), or any
// change of a record, fails here instead of corrupting the host's memory.
#include "core/abi_layout.h"
#include "tarvik_records.h"

#include <QtCore/QtGlobal>

#include <cstddef>
#include <type_traits>

// Compares each shared record, as this compiler lays it out, with the offsets and sizes written
// down in core/abi_layout.h, and stops the build at the first kind of mismatch. The handle and int
// widths are checked ahead of the records because their offsets are built from them. Each record
// then gets a standard-layout test, offset tests and a size test. Nothing here produces code or
// runs. The version window includes 5.15.0 and excludes 6.0.0.
static_assert(QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0),
              "libTarvik's records use Qt 5's one-pointer QString and QByteArray");
// Tested by size as well as by version, since a handle of another width would move every field
// behind it.
static_assert(sizeof(QString) == sizeof(void *), "QString must be one pointer wide");
static_assert(sizeof(QByteArray) == sizeof(void *), "QByteArray must be one pointer wide");
static_assert(sizeof(int) == 4, "int must be 32 bits");

// Standard layout comes first because offsetof is only guaranteed for such types; a virtual
// function or a private field among public ones would end that.
static_assert(std::is_standard_layout<RW_VAR>::value, "RW_VAR must be standard layout");
static_assert(offsetof(RW_VAR, ownerKind) == abi::rwvar::ownerKind, "RW_VAR.ownerKind");
// Six ints run from ownerKind to result, so result lies at byte 20; a field inserted or widened
// between the two shifts it and fails here.
static_assert(offsetof(RW_VAR, result) == abi::rwvar::result, "RW_VAR.result");
static_assert(offsetof(RW_VAR, label) == abi::rwvar::label, "RW_VAR.label");
static_assert(offsetof(RW_VAR, addrText) == abi::rwvar::addrText, "RW_VAR.addrText");
static_assert(offsetof(RW_VAR, areaType) == abi::rwvar::areaType, "RW_VAR.areaType");
static_assert(offsetof(RW_VAR, address) == abi::rwvar::address, "RW_VAR.address");
static_assert(offsetof(RW_VAR, station) == abi::rwvar::station, "RW_VAR.station");
static_assert(offsetof(RW_VAR, count) == abi::rwvar::count, "RW_VAR.count");
static_assert(offsetof(RW_VAR, aux1) == abi::rwvar::aux1, "RW_VAR.aux1");
static_assert(offsetof(RW_VAR, aux2) == abi::rwvar::aux2, "RW_VAR.aux2");
static_assert(offsetof(RW_VAR, data) == abi::rwvar::data, "RW_VAR.data");
// The size also catches a field appended after data, which moves no offset. It matters twice, as
// Protocol embeds a whole RW_VAR.
static_assert(sizeof(RW_VAR) == abi::rwvar::size, "RW_VAR size");

static_assert(std::is_standard_layout<Protocol>::value, "Protocol must be standard layout");
static_assert(offsetof(Protocol, frame) == abi::protocol::frame, "Protocol.frame");
static_assert(offsetof(Protocol, sendLen) == abi::protocol::sendLen, "Protocol.sendLen");
static_assert(offsetof(Protocol, replyLen) == abi::protocol::replyLen, "Protocol.replyLen");
static_assert(offsetof(Protocol, dataPos) == abi::protocol::dataPos, "Protocol.dataPos");
static_assert(offsetof(Protocol, dataLen) == abi::protocol::dataLen, "Protocol.dataLen");
static_assert(offsetof(Protocol, var) == abi::protocol::var, "Protocol.var");
static_assert(offsetof(Protocol, reserved1) == abi::protocol::reserved1, "Protocol.reserved1");
static_assert(offsetof(Protocol, reserved3) == abi::protocol::reserved3, "Protocol.reserved3");
// With 8-byte pointers the last int ends at byte 108 and alignment pads the record to 112; with
// 4-byte pointers it ends at 92, unpadded.
static_assert(sizeof(Protocol) == abi::protocol::size, "Protocol size");

static_assert(std::is_standard_layout<COM_INFO>::value, "COM_INFO must be standard layout");
// Four ints precede blockSize, putting it at byte 16; this holds the unlisted host words 0 to 3 in
// place too.
static_assert(offsetof(COM_INFO, blockSize) == abi::cominfo::word(4), "COM_INFO word 4");
static_assert(offsetof(COM_INFO, stationNo) == abi::cominfo::word(6), "COM_INFO word 6");
static_assert(offsetof(COM_INFO, retryLimit) == abi::cominfo::word(7), "COM_INFO word 7");
static_assert(offsetof(COM_INFO, retryCount) == abi::cominfo::word(8), "COM_INFO word 8");
static_assert(offsetof(COM_INFO, multiStation) == abi::cominfo::word(9), "COM_INFO word 9");
static_assert(offsetof(COM_INFO, hostWord10) == abi::cominfo::word(10), "COM_INFO word 10");
static_assert(offsetof(COM_INFO, frameTotal) == abi::cominfo::word(11), "COM_INFO word 11");
static_assert(offsetof(COM_INFO, frameIndex) == abi::cominfo::word(12), "COM_INFO word 12");
static_assert(offsetof(COM_INFO, hostWord13) == abi::cominfo::word(13), "COM_INFO word 13");
static_assert(offsetof(COM_INFO, relayMode) == abi::cominfo::word(14), "COM_INFO word 14");
static_assert(offsetof(COM_INFO, localNode) == abi::cominfo::word(15), "COM_INFO word 15");
static_assert(offsetof(COM_INFO, writeMode) == abi::cominfo::word(16), "COM_INFO word 16");
static_assert(offsetof(COM_INFO, cycleDone) == abi::cominfo::word(17), "COM_INFO word 17");
static_assert(offsetof(COM_INFO, callbackTag) == abi::cominfo::word(18), "COM_INFO word 18");
// Nineteen ints make 76 bytes. Growth would reach into the words the host may keep behind word 18.
static_assert(sizeof(COM_INFO) == abi::cominfo::size, "COM_INFO size");

static_assert(std::is_standard_layout<EXTENDVAR>::value, "EXTENDVAR must be standard layout");
static_assert(offsetof(EXTENDVAR, address) == abi::extendvar::address, "EXTENDVAR.address");
// Three ints end at byte 12, so value starts there with 4-byte pointers but at 16 with 8-byte
// ones.
static_assert(offsetof(EXTENDVAR, value) == abi::extendvar::value, "EXTENDVAR.value");
static_assert(sizeof(EXTENDVAR) == abi::extendvar::size, "EXTENDVAR size");

static_assert(std::is_standard_layout<VAR_ITEM>::value, "VAR_ITEM must be standard layout");
static_assert(offsetof(VAR_ITEM, areaType) == abi::varitem::areaType, "VAR_ITEM.areaType");
static_assert(offsetof(VAR_ITEM, station) == abi::varitem::station, "VAR_ITEM.station");
// The three leading quint8 fields fill bytes 0 to 2; one padding byte then brings hostData to byte
// 4.
static_assert(offsetof(VAR_ITEM, hostData) == abi::varitem::hostData, "VAR_ITEM.hostData");
static_assert(offsetof(VAR_ITEM, addrText) == abi::varitem::addrText, "VAR_ITEM.addrText");
static_assert(offsetof(VAR_ITEM, label) == abi::varitem::label, "VAR_ITEM.label");
static_assert(offsetof(VAR_ITEM, count) == abi::varitem::count, "VAR_ITEM.count");
static_assert(sizeof(VAR_ITEM) == abi::varitem::size, "VAR_ITEM size");

// The host passes a bare function address, so a wider callable type would not match.
static_assert(sizeof(CallBackFunc) == sizeof(void *), "CallBackFunc is a plain function pointer");
