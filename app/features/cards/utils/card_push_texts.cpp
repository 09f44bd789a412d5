/*
 * Picks one sentence for a push state: a running push comes first, in replay or push wording, then
 * waiting cards, then the completed case; counts use English grouping whatever the system's
 * locale.
 */
#include "card_push_texts.h"

#include <QLocale>

namespace kiv {

QString CardPushTexts::count(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString CardPushTexts::of(const AppStrings& s, const CardPushState& state)
{
    const QString done = count(state.onRouter);
    const QString total = count(state.total);
    if (state.running)
        return state.replay ? s.cgReplayProgress(state.profileName, done, total) : s.cgPushProgress(state.profileName, done, total);
    if (state.pending() > 0)
        return s.cgPartialSync(done, total, count(state.pending()));
    return s.cgAllOnRouter(done, total);
}

}  // namespace kiv
