// Column and parameter information from the server: the reply callbacks of ColumnInfoGet
// (17 single column, 18 column list), ParamInfoGet (22) and ParamInfoSetList (26), which
// fill the statement's IRD and IPD records, and the name reader they share.
//
// Who calls: the protocol context's dispatch, with the call context of the reading call
// as user context (ulnCallback.h declares the callbacks; the driver start registers them).
//
// Invariants: a reply for another object, another statement or another result set is
// read to its end and changes nothing. Every field is read through the bounded readers;
// a value that runs past the reply's last block is a protocol error, never a wait. A
// server type the driver cannot decode ends the filling with HY000 but not the read, so
// the next operation is read in step. Runs under the connection's lock.
#pragma once

#include <cstdint>

struct cmiProtocolContext;
struct ulnDescRec;
struct ulnFnContext;

// Stores one name in a descriptor record (ulnDescRecSetColumnName and the rest).
typedef void (*ulnDescRecNameSetter)(ulnDescRec *aDescRec, const char *aName, uint32_t aLength);

// Reads one name (a length byte and its bytes) at the read position, converts it from
// the connection's database to its client character set and stores it through aSetter.
// 0; -1 when the name cannot be read (nothing posted here) or converted (the converter's
// diagnostic); *aConverted tells the two apart (0 when reading failed).
int32_t ulnBindSetDescRecName(cmiProtocolContext *aPtContext, ulnDescRec *aDescRec, ulnDescRecNameSetter aSetter,
                              ulnFnContext *aFnContext, uint8_t *aReadOk);
