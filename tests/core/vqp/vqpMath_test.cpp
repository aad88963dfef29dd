// Mathematics wrappers: results and the errno each one reports.

#include "core/vqp/vqp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The result goes through the pointer and the return value carries only the error, which lets one
// table drive many functions.
typedef vqp_rc_t (*Math1)(double, double *);
typedef vqp_rc_t (*Math2)(double, double, double *);

TEST(VqpMath, OneArgumentWrappersReportDomainAndRange)
{
    struct Case {
        const char *mName;
        Math1 mFunc;
        double mIn;
        vqp_rc_t mRc;
        double mOut;  // checked when the result is 0
    };
    // EINVAL marks an argument outside the domain, as in acos 2. ERANGE covers both overflow, as
    // in exp 1000, and the pole of log 0.
    const Case sCases[] = {
        {"acos 2", vqpMathAcos, 2.0, EINVAL, 0},
        {"acos 1", vqpMathAcos, 1.0, 0, 0.0},
        {"asin 2", vqpMathAsin, 2.0, EINVAL, 0},
        {"atan 1", vqpMathAtan, 1.0, 0, M_PI / 4},
        {"cos 0", vqpMathCos, 0.0, 0, 1.0},
        {"sin 0", vqpMathSin, 0.0, 0, 0.0},
        {"tan 0", vqpMathTan, 0.0, 0, 0.0},
        {"cosh 1000", vqpMathCosh, 1000.0, ERANGE, 0},
        {"sinh 0", vqpMathSinh, 0.0, 0, 0.0},
        {"tanh 0", vqpMathTanh, 0.0, 0, 0.0},
        {"exp 1000", vqpMathExp, 1000.0, ERANGE, 0},
        {"exp 0", vqpMathExp, 0.0, 0, 1.0},
        {"log -1", vqpMathLog, -1.0, EINVAL, 0},
        {"log 0", vqpMathLog, 0.0, ERANGE, 0},
        {"log10 100", vqpMathLog10, 100.0, 0, 2.0},
        {"sqrt -1", vqpMathSqrt, -1.0, EINVAL, 0},
        {"sqrt 9", vqpMathSqrt, 9.0, 0, 3.0},
        {"ceil 1.25", vqpMathCeil, 1.25, 0, 2.0},
        {"ceil -1.5", vqpMathCeil, -1.5, 0, -1.0},
        {"fabs -3", vqpMathFabs, -3.0, 0, 3.0},
        {"floor -1.5", vqpMathFloor, -1.5, 0, -2.0},
    };
    for (const Case &c : sCases) {
        // No case expects 12345, so a wrapper that returns 0 without storing a result is caught.
        double sOut = 12345.0;
        EXPECT_EQ(c.mFunc(c.mIn, &sOut), c.mRc) << c.mName;
        if (c.mRc == 0) {
            EXPECT_DOUBLE_EQ(sOut, c.mOut) << c.mName;
        }
    }
}

TEST(VqpMath, TwoArgumentWrappersAndSplits)
{
    struct Case {
        const char *mName;
        Math2 mFunc;
        double mA, mB;
        vqp_rc_t mRc;
        double mOut;
    };
    // 1.0 / 3 is not an integer, so pow refuses the negative base even though -8 has the real cube
    // root -2.
    const Case sCases[] = {
        {"pow 2 10", vqpMathPow, 2.0, 10.0, 0, 1024.0},
        {"pow -8 1/3", vqpMathPow, -8.0, 1.0 / 3, EINVAL, 0},
        {"pow 10 400", vqpMathPow, 10.0, 400.0, ERANGE, 0},
        {"fmod 7 3", vqpMathFmod, 7.0, 3.0, 0, 1.0},
        {"fmod 1 0", vqpMathFmod, 1.0, 0.0, EINVAL, 0},
        {"atan2 1 1", vqpMathAtan2, 1.0, 1.0, 0, M_PI / 4},
    };
    for (const Case &c : sCases) {
        double sOut = 0;
        EXPECT_EQ(c.mFunc(c.mA, c.mB, &sOut), c.mRc) << c.mName;
        if (c.mRc == 0) {
            EXPECT_DOUBLE_EQ(sOut, c.mOut) << c.mName;
        }
    }

    int32_t sExp = 0;
    double sFrac = 0, sInt = 0;
    // frexp keeps the fraction in [0.5, 1), so 8 becomes 0.5 times 2 to the 4th, and ldexp turns
    // the same pair back into 8.
    EXPECT_EQ(vqpMathFrexp(8.0, &sExp, &sFrac), 0);
    EXPECT_EQ(sExp, 4);
    EXPECT_DOUBLE_EQ(sFrac, 0.5);
    EXPECT_EQ(vqpMathLdexp(0.5, 4, &sFrac), 0);
    EXPECT_DOUBLE_EQ(sFrac, 8.0);
    // The largest double lies just below 2 to the 1024th, so an exponent of 5000 overflows.
    EXPECT_EQ(vqpMathLdexp(1.0, 5000, &sFrac), ERANGE);
    // Both parts keep the sign of the input: -2 and -0.75 add up to -2.75.
    EXPECT_EQ(vqpMathModf(-2.75, &sInt, &sFrac), 0);
    EXPECT_DOUBLE_EQ(sInt, -2.0);
    EXPECT_DOUBLE_EQ(sFrac, -0.75);
}

TEST(VqpMath, ExceptionQueryTurnsDomainIntoInvalid)
{
    // The query reads errno, so the test sets it by hand. Only EDOM is translated here; ERANGE and
    // 0 come back unchanged.
    errno = EDOM;
    EXPECT_EQ(vqpMathGetException(), EINVAL);
    errno = ERANGE;
    EXPECT_EQ(vqpMathGetException(), ERANGE);
    errno = 0;
    EXPECT_EQ(vqpMathGetException(), 0);
}

}  // namespace
