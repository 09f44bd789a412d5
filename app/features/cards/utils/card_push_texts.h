#pragma once
// What the console says of a push of cards to the router: the progress while it runs ("Pushing
// Gold to the router: 350 of 1,000"), and once it stopped how many cards the router has and how
// many wait ("709 of 1,000 on the router; 291 queued, retried when the router answers").

#include "core/locale/app_strings.h"
#include "core/services/card_push_progress.h"

#include <QString>

namespace kiv {

struct CardPushTexts {
    // A count as the sentences write it: 1,000.
    static QString count(qint64 n);
    static QString of(const AppStrings& s, const CardPushState& state);
};

}  // namespace kiv
