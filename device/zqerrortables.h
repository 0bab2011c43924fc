/*
 * Keeps the controller's error texts as flat strings, one table for each kind of module or
 * element. A code has meaning only together with its table, so the caller must choose the one
 * matching the reply's sender. ZqElementError takes element errors from the table it is given, but
 * looks up codes above its limit in errorModule. The last string holds names without codes, so
 * there the order itself is the data.
 */
#pragma once

#include <QString>

// Controller error texts: alternating code and message, code first.
// Looked up with ZqModule::getErrorStr().
inline const QString errorModule = QStringLiteral("0,no error,254,wrong index element,255,no module");
// Codes are not positions: 20 stands in the second pair here.
inline const QString errorDevice = QStringLiteral("0,no error,20,error no module");
inline const QString errorIOPut = QStringLiteral(
    "0,no error,1,error add connect ioput,2,error add out pulse,3,error add out pulse busy");
inline const QString errorAIOPut = QStringLiteral("0,no error,1,--,2,--");
inline const QString errorDCan = QStringLiteral("0,no error,1,size CAN,2,error connect");
inline const QString errorEncoder = QStringLiteral("0,no error,1,-");
inline const QString errorMPG = QStringLiteral("0,no error,1,set data,2,wrong enable");
inline const QString errorPWM = QStringLiteral("0,no error");
inline const QString errorFreq = QStringLiteral("0,no error");
// The pieces join into one string. The comma ending the first piece separates message 4 from code
// 5; without it the two would run together and shift the pairs after them.
inline const QString errorUART = QStringLiteral(
    "0,no error,1,wrror size UART,2,error set parity,3,error noise,4,error frame,"
    "5,error overrun,6,error DMA transfer");
inline const QString errorDModbus = QStringLiteral("0,no error,1,set data,2,error connect");
// Code 2 is a full buffer here but a wrong ULine distance in errorElementPlanner, so the two
// tables cannot stand in for each other.
inline const QString errorPlanner = QStringLiteral(
    "0,no error,1,executed emg stop,2,buf is full,3,wrong set data");
inline const QString errorElementPlanner = QStringLiteral(
    "0,no error,1,wrong ULine position,2,wrong ULine mov distance,3,wrong Circ position,"
    "4,wrong Circ radius,5,error Line calc,6,wrong Line count");
// The codes jump from 19 to 35. A message must not contain a comma, as that would split it and put
// later codes in the place of messages.
inline const QString errorAxis = QStringLiteral(
    "0,no error,1,error set data,2,error set input,3,error set S curve,"
    "4,wrong state(in inEMGStop),5,wrong state(in inSDStop),6,wrong state(in inALM),"
    "7,wrong state(in inPEL),8,wrong state(in inMEL),9,error out limit position,"
    "10,error no mov,11,wrong mode or status,12,wrong Fmax,13,error calc F,"
    "14,error calc Position (set less F),15,error servo period,16,wrong accel/decel,"
    "17,wrong Fstart,18,wrong Fmov,19,wrong type par mov,"
    "35,error DMA,36,error sub Axis,37,error float MPar,38,error wait stop,39,error ready,"
    "40,error pid");

// Element kind names by position, as stored in configuration files. Not the
// typeElement key list: it has no typeEFreq, so from position 8 on the two differ.
inline const QString namesTypeElement = QStringLiteral(
    "typeEEmpty,typeEInput,typeEOutput,typeEOutPWM,typeEEncoder,typeEAInput,typeEAxis,"
    "typeEDCan,typeEMPG,typeEAOutput,typeEDModbus");
