/*
 * Pins the text and the rounding of number conversions with tables of values and their exact
 * expected results.
 */
#include "core/utils/dart_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kiv::DartFormat;

TEST(DartFormat, DoubleToStringMatchesTheConsoleForms)
{
    // Plain decimals run from 0.000001 up to just below 1e21, and the exponent form is used
    // outside that range. A whole number in plain form keeps its .0, and negative zero keeps its
    // sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {95.0, "95.0"},       {1500.0, "1500.0"},   {0.1, "0.1"},         {-2.5, "-2.5"},
        {0.0, "0.0"},         {1e20, "100000000000000000000.0"},          {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},  {0.000001, "0.000001"}, {1e-7, "1e-7"},     {123.456, "123.456"},
        {0.30000000000000004, "0.30000000000000004"}, {-1e-7, "-1e-7"},
        {std::numeric_limits<double>::infinity(), "Infinity"}, {std::nan(""), "NaN"},
        {-0.0, "-0.0"},       {1.23e20, "123000000000000000000.0"},          {0.001, "0.001"},
        {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.2345e-300, "-1.2345e-300"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DartFormat::doubleToString(c.value).toStdString(), c.text) << c.value;
}

TEST(DartFormat, FixedRoundsExactTiesAwayFromZero)
{
    // A tie needs a value that binary can hold exactly: 0.125 is one and goes to 0.13. 2.675 and
    // 9.995 are stored just below theirs, like 1.005, and go down. At 1e21 the digit count no
    // longer matters and the exponent form comes back.
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.13"},  {-0.125, 2, "-0.13"}, {2.5, 0, "3"},        {-2.5, 0, "-3"},
        {1.005, 2, "1.00"},  // 1.005 is stored just below the tie
        {2.675, 2, "2.67"},  {9.995, 2, "9.99"},   {99.5, 0, "100"},     {1234.5678, 1, "1234.6"},
        {0.0, 2, "0.00"},    {-0.001, 2, "-0.00"}, {5.0, 1, "5.0"},      {1e21, 2, "1e+21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DartFormat::toStringAsFixed(c.value, c.digits).toStdString(), c.text) << c.value;
}

TEST(DartFormat, RoundIsHalfAwayFromZero)
{
    EXPECT_EQ(DartFormat::round(2.5), 3);
    EXPECT_EQ(DartFormat::round(-2.5), -3);
    EXPECT_EQ(DartFormat::round(2.4999), 2);
}
