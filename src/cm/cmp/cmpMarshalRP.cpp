// The replication module's forms: everything expanded from CMP_FORM_RP_LIST, and the
// stand-ins of the operations without a usable form.
#include "cm/cme/cme.h"
#include "cm/cmi/cmi.h"
#include "cm/cmp/cmpArgRP.h"

#define CMP_FORM_MODULE RP
#define CMP_FORM_FILE   "src/cm/cmp/cmpMarshalRP.cpp"

CMP_FORM_DEFINE_LIST(CMP_FORM_RP_LIST)

// An operation that can be neither written nor read says so: the caller's report must
// not carry whatever error an earlier call left behind.
int cmpWriteRPDummy(cmbBlock *, cmiProtocol *, cmpMarshalState *)
{
    VQI_RAISE(CME_ERR_INVALID_OPERATION);
}

int cmpReadRPDummy(cmbBlock *, cmiProtocol *, cmpMarshalState *)
{
    VQI_RAISE(CME_ERR_INVALID_OPERATION);
}

CMP_FORM_DEFINE_TABLES(CMP_FORM_RP_LIST, CMP_OP_RP_FORM_MAX)
