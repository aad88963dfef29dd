// The db module's forms: everything expanded from CMP_FORM_DB_LIST.
#include "cm/cmi/cmi.h"
#include "cm/cmp/cmpArgDB.h"

#define CMP_FORM_MODULE DB
#define CMP_FORM_FILE   "src/cm/cmp/cmpMarshalDB.cpp"

CMP_FORM_DEFINE_LIST(CMP_FORM_DB_LIST)
CMP_FORM_DEFINE_TABLES(CMP_FORM_DB_LIST, CMP_OP_DB_FORM_MAX)
