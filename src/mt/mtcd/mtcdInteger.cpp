// The SMALLINT, INTEGER and BIGINT modules, and BIGINT's partial keys.
#include "mt/mtcd/mtdIntegerKind.h"

namespace {

// The ll length expects a long long argument, so narrower values must be widened before they are
// formatted with it.
constexpr char kIntFormat[]  = "%lld";
const mtcName  mtdSmallintTypeName[] = {{nullptr, 8, "SMALLINT"}};
// The first entry points to the second, which makes INT another name of the same module. A null
// pointer ends the chain.
const mtcName  mtdIntegerTypeName[]  = {{&mtdIntegerTypeName[1], 7, "INTEGER"}, {nullptr, 3, "INT"}};
const mtcName  mtdBigintTypeName[]   = {{nullptr, 6, "BIGINT"}};
mtcColumn      mtdSmallintColumn;
mtcColumn      mtdIntegerColumn;
mtcColumn      mtdBigintColumn;

// SMALLINT ranges never wrap in 32 bits; INTEGER's wrap in 32, BIGINT's in 64.
using Smallint = mtdIntegerKind<int16_t, uint16_t, int32_t, kIntFormat, &mtcdSmallint>;
using Integer  = mtdIntegerKind<int32_t, uint32_t, int32_t, kIntFormat, &mtcdInteger>;
using Bigint   = mtdIntegerKind<int64_t, uint64_t, int64_t, kIntFormat, &mtcdBigint>;

// Plain functions that forward to the template, so that record can take selectivity as an
// argument.
double mtdSelectivitySmallint(void *a, void *b, void *c, void *d)
{
    return Smallint::selectivity(a, b, c, d);
}
double mtdSelectivityInteger(void *a, void *b, void *c, void *d)
{
    return Integer::selectivity(a, b, c, d);
}
double mtdSelectivityBigint(void *a, void *b, void *c, void *d)
{
    return Bigint::selectivity(a, b, c, d);
}

}  // namespace

constinit mtdModule mtcdSmallint = Smallint::record(mtdSmallintTypeName, &mtdSmallintColumn, 5, 0x00A81542, 5,
                                                    &mtdSmallintNull, mtdSelectivitySmallint);
constinit mtdModule mtcdInteger  = Integer::record(mtdIntegerTypeName, &mtdIntegerColumn, 4, 0x00A81542, 10,
                                                   &mtdIntegerNull, mtdSelectivityInteger);
constinit mtdModule mtcdBigint   = Bigint::record(mtdBigintTypeName, &mtdBigintColumn, -5, 0x00A81542, 19,
                                                  &mtdBigintNull, mtdSelectivityBigint);

// Maps a BIGINT to an unsigned key of the same order by adding an offset: 0 becomes
// MTD_BIGINT_MAXIMUM, -1 one less and 1 one more. The sum is unsigned, so it cannot overflow as
// signed arithmetic would. NULL is tested first and takes the largest key.
void mtcdPartialKeyAscending(uint64_t *aKey, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    int64_t sValue = mtdLoad<int64_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
    *aKey = sValue == MTD_BIGINT_NULL ? UINT64_MAX : (uint64_t)sValue + (uint64_t)MTD_BIGINT_MAXIMUM;
}

// Subtracting reverses the order: 0 gives MTD_BIGINT_MAXIMUM and 1 gives one less. NULL still
// takes UINT64_MAX, so it has the largest key in both directions.
void mtdPartialKeyDescending(uint64_t *aKey, const mtcColumn *aColumn, const void *aRow, uint32_t aFlag)
{
    int64_t sValue = mtdLoad<int64_t>(mtdValueForModule(aColumn, aRow, aFlag, nullptr));
    *aKey = sValue == MTD_BIGINT_NULL ? UINT64_MAX : (uint64_t)MTD_BIGINT_MAXIMUM - (uint64_t)sValue;
}
