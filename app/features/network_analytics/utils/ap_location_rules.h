#pragma once
// The location dialog's rules: the word count of the detailed address (at most five words) and
// the zone it opens with.

#include <QString>
#include <QStringList>

namespace kiv {

class ApLocationRules {
public:
    static constexpr int kMaxWords = 5;

    // Trimmed; empty is 0, else the pieces between runs of blanks.
    static int wordCount(const QString& text);
    static bool tooManyWords(const QString& text) { return wordCount(text) > kMaxWords; }
    // The stored zone when the access point has a real one that the registry still names; else
    // the first zone, or none without zones.
    static QString initialZone(const QString& storedZone, bool hasRealZone, const QStringList& zones);
};

}  // namespace kiv
