// The exported functions of C++ linkage (include/tarvik_internal.h): their
// names and parameter types are part of the host's contract and never
// change. Each is a wrapper over the internal function that does the work
// on the instance PLC_driver, and, where it judges or stores a reply, on the
// frame the reply answers, the head of sendQueue. The driver's own path
// never calls them.
#include "core/access/image_writes.h"
#include "core/exchange/frame_builders.h"
#include "core/exchange/reply.h"
#include "core/exchange/request_copy.h"
#include "core/instance/tarvik.h"
#include "image/pointer_packing.h"
#include "image/reply_store.h"
#include "image/station_image.h"
#include "image/write_through.h"
#include "link/checksums.h"
#include "lists/address_digits.h"
#include "lists/record_lists.h"
#include "tarvik_internal.h"

// Records and address texts

void passRetValue(const RW_VAR &source, RW_VAR &target)
{
    request_copy::forReport(target, source);
}

int StringAddressToInt(int areaType, QString text)
{
    return lists::convertedAddress(areaType, text);
}

// Link codec

int CalSUM(unsigned char *buf, unsigned short len)
{
    return checksums::sum(buf, len);
}

int CalCRC(unsigned char *buf, unsigned short len)
{
    return checksums::crc(buf, len);
}

int CalLRC(unsigned char *buf, unsigned short len)
{
    return checksums::lrc(buf, len);
}

int CalXOR(unsigned char *buf, unsigned short len)
{
    return checksums::xorOf(buf, len);
}

int DigitalToASCII(int value)
{
    return checksums::digitToAscii(value);
}

int ASCIIToDigital(int code)
{
    return checksums::asciiToDigit(code);
}

// Frame builders and reply validation

void ReadRegister(RW_VAR *var)
{
    if (var)
        frame_builders::read(PLC_driver, *var);
}

void ReadBool(RW_VAR *var)
{
    if (var)
        frame_builders::readBits(PLC_driver, *var);
}

void ReadAnalog(RW_VAR *var)
{
    if (var)
        frame_builders::readWords(PLC_driver, *var);
}

void WriteRegister(RW_VAR *var)
{
    if (var)
        frame_builders::write(PLC_driver, *var);
}

void WriteBool(RW_VAR *var)
{
    if (var)
        frame_builders::writeBit(PLC_driver, *var);
}

void WriteAnalog(RW_VAR *var)
{
    if (var)
        frame_builders::writeWords(PLC_driver, *var);
}

void Remote_ReadVar(RW_VAR *var)
{
    if (var)
        frame_builders::relayRead(PLC_driver, *var);
}

void Remote_WriteVar(RW_VAR *var)
{
    if (var)
        frame_builders::relayWrite(PLC_driver, *var);
}

int CheckGetData(QByteArray *reply, int length)
{
    return reply::verdict(PLC_driver.comInfo, headFrame(PLC_driver), reply, length);
}

// Reply processing and result codes

int DealDataOfLocalArea(QByteArray *reply, int length)
{
    return reply::judgeNow(PLC_driver, headFrame(PLC_driver), reply, length, true);
}

int DealDataOfRemoteArea(QByteArray *reply, int length)
{
    return reply::judgeNow(PLC_driver, headFrame(PLC_driver), reply, length, false);
}

int GetDriverReturnValue(int outcome)
{
    return reply::resultCode(headFrame(PLC_driver), outcome);
}

int SwitchErrorReturn(int base)
{
    return reply::failureCode(headFrame(PLC_driver), base);
}

// Read list helpers

void WhetherGroup(int total, int size, RW_VAR *var, QList<RW_VAR> *list)
{
    if (var && list)
        lists::appendBlocks(total, size, *var, *list);
}

void Bubble_Sort(QList<RW_VAR> *list)
{
    if (list)
        lists::sortByAddress(*list);
}

// Register image

void SetBitToUC(int start, unsigned char *area, QByteArray *values, int count)
{
    if (values)
        setImageBits(PLC_driver.image, start, area, *values, count);
}

void SetWordToUS(int start, unsigned short *area, QByteArray *values, int count)
{
    if (values)
        setImageWords(PLC_driver.image, start, area, *values, count);
}

void GetBitFromUC(QByteArray &out, unsigned char *area, int start, int count)
{
    getImageBits(PLC_driver.image, out, area, start, count);
}

void GetWordFromUS(QByteArray &out, unsigned short *area, int start, int count)
{
    getImageWords(PLC_driver.image, out, area, start, count);
}

void WriteDataToLocal(RW_VAR *var)
{
    if (var)
        writeThroughNow(PLC_driver, *var);
}

void SaveToLocalDataErea(QByteArray *reply)
{
    storeUnjudged(PLC_driver, headFrame(PLC_driver), reply);
}

void SaveWordToUS(QByteArray *reply, unsigned short *area)
{
    storeUnjudgedWords(PLC_driver.image, headFrame(PLC_driver), reply, area);
}

void SaveBitToUC(QByteArray *reply, unsigned char *area)
{
    storeUnjudgedBits(PLC_driver.image, headFrame(PLC_driver), reply, area);
}

int ExtendFindSameVar(int station, int areaType, int address)
{
    return station_image::cellIndex(PLC_driver.image, station, areaType, address);
}
