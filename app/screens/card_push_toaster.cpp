/*
 * Turns progress signals of a card push into one floating message, replaced through a fixed key.
 * Each signal passes two gates in onChanged(): nothing is shown while a page is viewing the
 * progress, and repeats within the same percentage step of a running batch are dropped. The last
 * batch and step shown are the only state kept between signals.
 */
#include "card_push_toaster.h"

#include "core/locale/locale_provider.h"
#include "core/services/card_push_progress.h"
#include "core/theme/app_colors.h"
#include "features/cards/utils/card_push_texts.h"
#include "widgets/floating_message.h"

namespace kiv {

CardPushToaster::CardPushToaster(LocaleProvider& locale, CardPushProgress& progress, QObject* parent)
    : QObject(parent), m_locale(locale), m_progress(progress)
{
    connect(&m_progress, &CardPushProgress::changed, this, &CardPushToaster::onChanged);
}

void CardPushToaster::onChanged(const CardPushState& state)
{
    if (m_progress.viewers() > 0)
        return;
    // While it runs, a new message for each hundredth of the batch, not for each card.
    const int step = state.total > 0 ? state.onRouter * 100 / state.total : 0;
    // With 250 cards, 5, 6 and 7 on the router all give step 2, so only the first is shown; 8
    // gives step 3. A state with no card on the router yet, a new batch and the final state pass
    // regardless of the step.
    if (state.running && state.onRouter > 0 && state.batchId == m_lastBatch && step == m_lastStep)
        return;
    m_lastBatch = state.batchId;
    m_lastStep = step;
    const AppStrings s = AppStrings::of(m_locale);
    FloatingMessage message;
    message.text = CardPushTexts::of(s, state);
    message.key = kKey;
    if (state.running) {
        message.colour = AppColors::primary;
        message.icon = QStringLiteral("cloud_upload");
        message.duration = kRunningTime;
    } else {
        const bool partial = state.pending() > 0;
        message.colour = partial ? AppColors::offline : AppColors::online;
        message.icon = partial ? QStringLiteral("cloud_off") : QStringLiteral("cloud_done");
        message.duration = kDoneTime;
    }
    FloatingMessages::show(message);
}

}  // namespace kiv
