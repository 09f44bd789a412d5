#pragma once
// A division that never fails: 0 for a zero or non-number divisor and for a non-finite quotient.

#include <cmath>

namespace kiv {

class KivMath {
public:
    static double safeDivide(double a, double b)
    {
        if (b == 0 || std::isnan(b))
            return 0;
        const double q = a / b;
        return std::isfinite(q) ? q : 0;
    }
};

}  // namespace kiv
