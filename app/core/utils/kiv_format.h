#pragma once
// Money as the console shows it in both languages, with English digits: "#,##0.##" (1,234.5)
// and "#,##0" (1,235).

#include <QString>

namespace kiv {

class KivFormat {
public:
    static QString money(double amount);
    // Rounded half away from zero to a whole number.
    static QString wholeMoney(double amount);
};

}  // namespace kiv
