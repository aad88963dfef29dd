// State functions of the statement, fetch and LOB calls whose modules are not
// built yet: each allows the call and makes no transition until its module replaces it.

#include "ul/uln/ulnStateMachine.h"

// SQLBulkOperations in S5 and S6.
int32_t ulnSFID_02(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLParamData in S8.
int32_t ulnSFID_41(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLParamData in S10.
int32_t ulnSFID_42(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLPutData in S9.
int32_t ulnSFID_46(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLPutData in S10.
int32_t ulnSFID_47(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
// SQLSetPos in S6 and S7.
int32_t ulnSFID_49(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
