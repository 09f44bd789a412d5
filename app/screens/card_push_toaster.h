#pragma once
// Shows the progress of a push of cards to the router as a floating message while no page shows
// it (the cards hub was left): one message that counts up in place, then says how many cards
// the router has and how many wait.

#include <QObject>
#include <QString>

#include <chrono>

namespace kiv {

class CardPushProgress;
class LocaleProvider;
struct CardPushState;

class CardPushToaster : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("card_push");
    static constexpr std::chrono::milliseconds kRunningTime{15000};
    static constexpr std::chrono::milliseconds kDoneTime{8000};

    CardPushToaster(LocaleProvider& locale, CardPushProgress& progress, QObject* parent = nullptr);

    void onChanged(const CardPushState& state);

private:
    LocaleProvider& m_locale;
    CardPushProgress& m_progress;
    QString m_lastBatch;
    int m_lastStep = -1;
};

}  // namespace kiv
