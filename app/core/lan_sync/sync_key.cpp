/*
 * Reduces both keys to upper-case letters and digits, then compares the results without an early
 * exit.
 */
#include "sync_key.h"

namespace kiv {

QString normalizeSyncKey(const QString& key)
{
    const QString upper = key.toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            out += c;
    }
    return out;
}

bool syncKeyMatches(const QString& expected, const QString& presented)
{
    const QString a = normalizeSyncKey(expected);
    const QString b = normalizeSyncKey(presented);
    // Two empty strings would leave the difference at 0 and match, so an empty expected key is
    // refused first. Equal lengths also keep b.at(i) in range.
    if (a.isEmpty() || a.size() != b.size())
        return false;
    // volatile keeps the compiler from turning the loop into an early exit.
    volatile unsigned difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference = difference | unsigned(a.at(i).unicode() ^ b.at(i).unicode());
    return difference == 0;
}

}  // namespace kiv
