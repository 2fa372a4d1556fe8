// Functions libTarvik exports with C++ linkage, under their own names.
//
// A host may declare and call them; the parameter types are part of the
// exported names and therefore never change.
#ifndef TARVIK_INTERNAL_H
#define TARVIK_INTERNAL_H

#include "tarvik_records.h"

#include <QtCore/QList>

// Records and address texts.
void passRetValue(const RW_VAR &source, RW_VAR &target);
int StringAddressToInt(int areaType, QString text);

// Link codec.
int CalSUM(unsigned char *buf, unsigned short len);
int CalCRC(unsigned char *buf, unsigned short len);
int CalLRC(unsigned char *buf, unsigned short len);
int CalXOR(unsigned char *buf, unsigned short len);
int DigitalToASCII(int value);
int ASCIIToDigital(int code);

// Frame builders and reply validation.
void ReadRegister(RW_VAR *var);
void ReadBool(RW_VAR *var);
void ReadAnalog(RW_VAR *var);
void WriteRegister(RW_VAR *var);
void WriteBool(RW_VAR *var);
void WriteAnalog(RW_VAR *var);
void Remote_ReadVar(RW_VAR *var);
void Remote_WriteVar(RW_VAR *var);
int CheckGetData(QByteArray *reply, int length);

// Reply processing and result codes.
int DealDataOfLocalArea(QByteArray *reply, int length);
int DealDataOfRemoteArea(QByteArray *reply, int length);
int GetDriverReturnValue(int outcome);
int SwitchErrorReturn(int base);

// Read list helpers.
void WhetherGroup(int total, int size, RW_VAR *var, QList<RW_VAR> *list);
void Bubble_Sort(QList<RW_VAR> *list);

// Register image.
void SetBitToUC(int start, unsigned char *area, QByteArray *values, int count);
void SetWordToUS(int start, unsigned short *area, QByteArray *values, int count);
void GetBitFromUC(QByteArray &out, unsigned char *area, int start, int count);
void GetWordFromUS(QByteArray &out, unsigned short *area, int start, int count);
void WriteDataToLocal(RW_VAR *var);
void SaveToLocalDataErea(QByteArray *reply);
void SaveWordToUS(QByteArray *reply, unsigned short *area);
void SaveBitToUC(QByteArray *reply, unsigned char *area);
int ExtendFindSameVar(int station, int areaType, int address);

// Library-wide values kept for the host by FlashLocalRegister.
extern int LB;
extern int LW;
extern int RWI;

#endif
