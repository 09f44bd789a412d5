#pragma once
// Money as the console shows it in both languages: "#,##0.##" with English digits (1,234.5).

#include <QString>

namespace kiv {

class KivFormat {
public:
    static QString money(double amount);
};

}  // namespace kiv
