#pragma once
// Money as the console shows it in both languages, with English digits: "#,##0.##" (1,234.5),
// "#,##0.00" (1,234.50) and "#,##0" (1,235).

#include <QString>

namespace kiv {

class KivFormat {
public:
    static QString money(double amount);
    // Always two decimals.
    static QString moneyFixed(double amount);
    // Rounded half away from zero to a whole number.
    static QString wholeMoney(double amount);
};

}  // namespace kiv
