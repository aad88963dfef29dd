// Slot functions several data-type modules share: the not-applicable refusals, the
// neutral defaults and the text of the four text types.
#include <cstring>

#include "core/vqe/vqe.h"
#include "mt/mtcc/mtc.h"

// Supplies stand-alone functions whose parameter lists are fixed by the slots they fill, so most
// of them ignore their arguments. A slot that does not apply either raises an error and returns
// it, asserts because it must not be called, or reports failure through an output while returning
// 0. A caller therefore has to look at both the return value and the result argument. Values are
// passed through by pointer where possible; the text encoder is the one that copies bytes itself.
const void *mtdValueForModule(const mtcColumn * /*aColumn*/, const void *aValue, uint32_t aFlag,
                              const void * /*aDefaultNull*/)
{
    if ((aFlag & MTD_OFFSET_USELESS) == 0) {
        vqeAssert("0", __FILE__, __LINE__);
    }
    return aValue;
}

// The column is set up with a pointer back to its module and zero for the remaining arguments. A
// module without a column is accepted.
int32_t mtdInitializeModuleColumn(mtdModule *aModule, uint32_t aNo)
{
    (void)mtdInitializeModule(aModule, aNo);
    if (aModule->column != nullptr && mtcInitializeColumn(aModule->column, aModule, 0, 0, 0) != 0) {
        return -1;
    }
    return 0;
}

int32_t mtdGetPrecisionNA(const mtcColumn *, const void *, uint32_t, int32_t *, int32_t *)
{
    return MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
}

// The truth value is left unwritten, so a caller must check the return code before using it.
int32_t mtdIsTrueNA(bool *, const mtcColumn *, const void *, uint32_t)
{
    return MTC_RAISE(MTD_ERR_NO_TRUTH_VALUE);
}

// Makes no copy: the result is aValue itself and lives only as long as that buffer does.
int32_t mtdCanonizeDefault(const mtcColumn *, void **aCanonized, mtdValueInfo *, const mtcColumn *,
                           void *aValue, mtdValueInfo *, mtcTemplate *)
{
    *aCanonized = aValue;
    return 0;
}

// 1.0 means that no rows are expected to be filtered out.
double mtdSelectivityNA(void *, void *, void *, void *)
{
    return 1.0;
}

double mtdSelectivityDefault(void *, void *, void *, void *)
{
    return 1.0 / 3.0;
}

int32_t mtdEncodeNA(mtcColumn *, void *, uint32_t, uint8_t *, uint32_t, uint8_t *aText, uint32_t *aTextLen,
                    int32_t *aRet)
{
    // Needs room for at least the terminator. The refusal shows only in aRet, as the function
    // itself returns 0.
    aText[0]  = '\0';
    *aTextLen = 0;
    *aRet     = -1;
    return 0;
}

int32_t mtdEncodeCharDefault(mtcColumn *aColumn, void *aValue, uint32_t, uint8_t *, uint32_t, uint8_t *aText,
                             uint32_t *aTextLen, int32_t *aRet)
{
    VQE_ASSERT(aValue != NULL);
    VQE_ASSERT(aText != NULL);
    VQE_ASSERT(*aTextLen > 0);
    VQE_ASSERT(aRet != NULL);

    aText[0] = '\0';
    uint16_t sValueLength;
    // The value starts with a two-byte length followed by the characters; memcpy reads it without
    // requiring alignment.
    memcpy(&sValueLength, aValue, sizeof(sValueLength));
    uint32_t sLength = 0;
    if (!mtcdChar.isNull(aColumn, aValue, MTD_OFFSET_USELESS) && sValueLength != 0) {
        // *aTextLen comes in as the buffer size and goes out as the length without the terminator.
        // With a size of 8, a 10-byte value is cut to 7 bytes and aRet becomes -1.
        sLength = sValueLength < *aTextLen ? sValueLength : *aTextLen - 1;
        memcpy(aText, static_cast<const uint8_t *>(aValue) + sizeof(uint16_t), sLength);
    } else {
        // Clears the length so that a null value is not reported as truncated below.
        sValueLength = 0;
    }
    aText[sLength] = '\0';
    *aTextLen      = sLength;
    *aRet          = sLength < sValueLength ? -1 : 0;
    return 0;
}

int32_t mtdDecodeDefault(mtcTemplate *aTemplate, mtcColumn *aColumn, void *aValue, uint32_t *aValueSize,
                         uint8_t *, uint32_t, uint8_t *aText, uint32_t aTextLen, int32_t *aResult)
{
    uint32_t sOffset = 0;
    // Parses through the module's own value slot, starting at offset 0. *aValueSize is passed by
    // value and so is not updated.
    return aColumn->module->value(aTemplate, aColumn, aValue, &sOffset, *aValueSize, aText, aTextLen, aResult);
}

int32_t mtdCompileFmtDefault(mtcColumn *, uint8_t *, uint32_t *, uint8_t *, uint32_t, int32_t *aRet)
{
    *aRet = 0;
    return 0;
}

int32_t mtdValueFromOtherVendorDefault(mtcColumn *, void *, uint32_t *, uint32_t, const void *, int32_t, int32_t *)
{
    return MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
}

int32_t mtdMakeColumnInfoDefault(void *, void *, uint32_t)
{
    return 0;
}

int32_t mtdStoredValue2MtdValueNA(uint32_t, void *, uint32_t, uint32_t, const void *)
{
    VQE_ASSERT(0);
    return -1;
}

uint32_t mtdNullValueSizeNA()
{
    (void)MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
    // The return type cannot carry an error, so the call is stopped by the assertion.
    VQE_ASSERT(0);
    return 0;
}

uint32_t mtdHeaderSizeNA()
{
    (void)MTC_RAISE(MTD_ERR_NOT_APPLICABLE);
    VQE_ASSERT(0);
    return 0;
}

uint32_t mtdHeaderSizeDefault()
{
    return 0;
}

bool mtdIsNullDefault(const mtcColumn *, const void *, uint32_t)
{
    return false;
}
