#pragma once
// An online vending business for the pictures and the benchmark of the online vending screen,
// written straight into the tables as seen at `now`:
//  - card templates (returned, for the preference store), each priced for online sale but the
//    last, which stays "not active";
//  - pool cards of the online hub spread unevenly over the profiles (one profile nearly out),
//    a few sold, and the rest of the cards on the shops' shelves;
//  - online sales over the last `days` days, newest now, in turn by Jaib, Jawali, M-Floos,
//    Kuraimi and OneCash, some without a phone, each with its ledger income.
// Deterministic: every figure follows from `now` and the sizes.

#include "core/domain/cards/card_template.h"

#include <QDateTime>

#include <vector>

namespace kiv {
class AppDatabase;
}

namespace kiv::test {

struct OnlineSeedSize {
    int profiles = 4;
    int cards = 600;      // in all
    int poolCards = 160;  // of them in the online hub, free
    int sales = 700;
    int days = 540;
};

std::vector<CardTemplate> seedOnlineVending(AppDatabase& db, const QDateTime& now, const OnlineSeedSize& size = {});

}  // namespace kiv::test
