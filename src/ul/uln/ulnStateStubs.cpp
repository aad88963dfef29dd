// State functions of the statement, fetch and LOB calls whose modules are not
// built yet: each allows the call and makes no transition until its module replaces it.

#include "ul/uln/ulnStateMachine.h"


int32_t ulnSFID_02(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_41(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_42(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_46(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_47(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_49(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
int32_t ulnSFID_78(ulnFnContext *aFnContext) { return ulnSF_NotImplemented(aFnContext); }
