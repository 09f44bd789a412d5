/*
 * Writes one "?" per value with commas only between them: 3 gives "?,?,?", and 0 gives an empty
 * string.
 */
#include "sql_in_list.h"

namespace kiv {

QString sqlPlaceholders(std::size_t count)
{
    QString text;
    text.reserve(qsizetype(count * 2));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('?');
    }
    return text;
}

}  // namespace kiv
