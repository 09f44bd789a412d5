/*
 * Checks an amount with one std::isfinite test, so zero and negative values pass.
 */
#include "amount_check.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kiv {

void requireFiniteAmount(double value, const char* argument)
{
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(argument) + " must be a finite number");
}

}  // namespace kiv
