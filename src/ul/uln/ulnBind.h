// Binding of columns and parameters: what the descriptor calls use of it. The binding
// module owns these; until it lands ulnStubs.cpp holds interim forms.
#pragma once

#include <cstdint>

struct ulnDbc;
struct ulnDesc;
struct ulnDescRec;
struct ulnStmt;

// A record numbered aIndex for aDesc, reinitialised when the descriptor has one (taken
// out of its list) or created; the caller adds it with ulnDescAddDescRec.
int32_t ulnBindArrangeNewDescRec(struct ulnDesc *aDesc, uint16_t aIndex, struct ulnDescRec **aDescRec);
int32_t ulnMetaBuild4IpdByStmt(struct ulnStmt *aStmt, uint16_t aRecNumber, int16_t aFieldId, int32_t aValue);
int32_t ulnMetaAdjustIpdByStmt(struct ulnDbc *aDbc, struct ulnStmt *aStmt, uint16_t aRecNumber, uint32_t aColumnSize);
int32_t ulnBindAdjustStmtInfo(struct ulnStmt *aStmt);
