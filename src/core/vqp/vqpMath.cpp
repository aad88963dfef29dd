// Mathematics wrappers: the platform's functions with errno as the result.

#include "core/vqp/vqp.h"

#include <cmath>

namespace {

// Turns errno, as the call just made left it, into the result. EDOM becomes VQP_RC_EINVAL only
// when the caller asks for it; ERANGE and other values go back as they are, and 0 means that errno
// stayed clear.
vqp_rc_t vqpMathRc(bool aDomainIsInvalid)
{
    int sErr = errno;
    return (aDomainIsInvalid && sErr == EDOM) ? VQP_RC_EINVAL : sErr;
}

template <typename F>
vqp_rc_t vqpMathCall1(double aValue, double *aResult, bool aDomainIsInvalid, F aFunc)
{
    // Library functions set errno on some errors but do not reset it on success, so a stale value
    // would pass for this call's result.
    errno = 0;
    *aResult = aFunc(aValue);
    return vqpMathRc(aDomainIsInvalid);
}

template <typename F>
vqp_rc_t vqpMathCall2(double aA, double aB, double *aResult, bool aDomainIsInvalid, F aFunc)
{
    errno = 0;
    *aResult = aFunc(aA, aB);
    return vqpMathRc(aDomainIsInvalid);
}

}  // namespace

// The lambda picks the double overload: a bare std::acos names several functions, and F could not
// be deduced from it.
#define VQP_MATH_1(aName, aFunc, aInvalid)                                      \
    vqp_rc_t aName(double aValue, double *aResult)                              \
    {                                                                           \
        return vqpMathCall1(aValue, aResult, aInvalid,                          \
                            [](double aX) { return aFunc(aX); });               \
    }

// The last argument is false for functions that accept every double, such as atan and floor.
VQP_MATH_1(vqpMathAcos, std::acos, true)
VQP_MATH_1(vqpMathAsin, std::asin, true)
VQP_MATH_1(vqpMathAtan, std::atan, false)
VQP_MATH_1(vqpMathCos, std::cos, true)
VQP_MATH_1(vqpMathSin, std::sin, true)
VQP_MATH_1(vqpMathTan, std::tan, true)
VQP_MATH_1(vqpMathCosh, std::cosh, true)
VQP_MATH_1(vqpMathSinh, std::sinh, true)
VQP_MATH_1(vqpMathTanh, std::tanh, false)
VQP_MATH_1(vqpMathExp, std::exp, true)
VQP_MATH_1(vqpMathLog, std::log, true)
VQP_MATH_1(vqpMathLog10, std::log10, true)
VQP_MATH_1(vqpMathSqrt, std::sqrt, true)
VQP_MATH_1(vqpMathCeil, std::ceil, false)
VQP_MATH_1(vqpMathFabs, std::fabs, false)
VQP_MATH_1(vqpMathFloor, std::floor, false)

vqp_rc_t vqpMathAtan2(double aY, double aX, double *aResult)
{
    return vqpMathCall2(aY, aX, aResult, false, [](double aA, double aB) { return std::atan2(aA, aB); });
}

vqp_rc_t vqpMathPow(double aBase, double aPower, double *aResult)
{
    return vqpMathCall2(aBase, aPower, aResult, true, [](double aA, double aB) { return std::pow(aA, aB); });
}

vqp_rc_t vqpMathFmod(double aX, double aY, double *aResult)
{
    return vqpMathCall2(aX, aY, aResult, true, [](double aA, double aB) { return std::fmod(aA, aB); });
}

vqp_rc_t vqpMathFrexp(double aValue, int32_t *aExponent, double *aFraction)
{
    errno = 0;
    // std::frexp stores through an int pointer, hence the local. 8.0 comes back as the fraction
    // 0.5 with exponent 4.
    int sExponent = 0;
    *aFraction = std::frexp(aValue, &sExponent);
    *aExponent = sExponent;
    return vqpMathRc(false);
}

vqp_rc_t vqpMathLdexp(double aValue, int32_t aExponent, double *aResult)
{
    errno = 0;
    *aResult = std::ldexp(aValue, aExponent);
    return vqpMathRc(true);
}

// Both parts keep the sign: -3.25 gives -3.0 and -0.25.
vqp_rc_t vqpMathModf(double aValue, double *aIntegral, double *aFraction)
{
    errno = 0;
    *aFraction = std::modf(aValue, aIntegral);
    return vqpMathRc(false);
}

vqp_rc_t vqpMathGetException(void)
{
    // errno is not cleared first here, so this reports whatever the thread's errno holds at the
    // moment.
    return vqpMathRc(true);
}
