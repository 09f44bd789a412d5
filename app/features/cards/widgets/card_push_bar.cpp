/*
 * Turns the latest state of CardPushProgress into an icon, a line of text and a progress bar, and
 * tells that same object while the line is on screen. Progress changes and language changes both
 * end in refresh(), which reads the whole state anew, so it doesn't matter which signal came
 * first. The show and hide events and the destructor share m_viewing, which keeps the calls to
 * addViewer() and removeViewer() in pairs. The progress object and the locale are held by
 * reference and must outlive the bar.
 */
#include "card_push_bar.h"

#include "core/locale/locale_provider.h"
#include "core/services/card_push_progress.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/utils/card_push_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv {

CardPushBar::CardPushBar(LocaleProvider& locale, CardPushProgress& progress, QWidget* parent)
    : QFrame(parent), m_locale(locale), m_progress(progress)
{
    setObjectName(QStringLiteral("ch_push_bar"));
    setProperty("role", QStringLiteral("pushBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setFixedSize(18, 18);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("ch_push_text"));
    m_text->setProperty("role", QStringLiteral("pushText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    column->addLayout(row);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("ch_push_progress"));
    m_bar->setProperty("role", QStringLiteral("pushProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);

    connect(&m_progress, &CardPushProgress::changed, this, &CardPushBar::refresh);
    connect(&m_locale, &LocaleProvider::changed, this, &CardPushBar::refresh);
    // A push may already be known when the bar is built, and changed() would not be sent again for
    // it.
    refresh();
}

// A widget destroyed while shown gets no hideEvent() of this class, as the derived part is already
// gone when QWidget's destructor runs. The viewer is given back here, unless hiding has done so
// before.
CardPushBar::~CardPushBar()
{
    if (m_viewing)
        m_progress.removeViewer();
}

QString CardPushBar::text() const { return m_text->text(); }

void CardPushBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Qt also sends show and hide events when the window is minimised and restored, so the flag
    // holds this bar to one count.
    if (!m_viewing) {
        m_viewing = true;
        m_progress.addViewer();
    }
}

void CardPushBar::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (m_viewing) {
        m_viewing = false;
        m_progress.removeViewer();
    }
}

void CardPushBar::refresh()
{
    const std::optional<CardPushState> state = m_progress.latest();
    if (!state) {
        // Kept in the layout without taking room: a hidden bar would stop counting as a viewer.
        setMaximumHeight(0);
        return;
    }
    // Lifts the zero height cap set while there was no push.
    setMaximumHeight(QWIDGETSIZE_MAX);
    const AppStrings s = AppStrings::of(m_locale);
    m_text->setText(CardPushTexts::of(s, *state));
    // Running wins over the queue: a push under way with 3 cards pending is "running", the same 3
    // after it stopped are "partial", and none pending is "done".
    const QString look = state->running ? QStringLiteral("running") : state->pending() > 0 ? QStringLiteral("partial")
                                                                                          : QStringLiteral("done");
    // A push changes its count card by card; the look only when it stops.
    if (m_text->property("state").toString() != look || m_icon->pixmap().isNull()) {
        const QColor ink = state->running ? AppColors::primary : state->pending() > 0 ? AppColors::warning : AppColors::success;
        m_icon->setPixmap(MaterialIcons::icon(state->running ? QStringLiteral("cloud_upload")
                                              : state->pending() > 0 ? QStringLiteral("cloud_off")
                                                                     : QStringLiteral("cloud_done"),
                                              ink)
                              .pixmap(18, 18));
        // Style sheet rules that select on a property are matched when a widget is polished, so a
        // new "state" shows after this round trip.
        for (QWidget* w : std::initializer_list<QWidget*>{m_text, m_bar}) {
            w->setProperty("state", look);
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
    // A range of 0 to 0 would turn QProgressBar into a busy indicator, so an empty batch gets 0 to
    // 1.
    m_bar->setRange(0, std::max(1, state->total));
    // QProgressBar ignores a value outside its range; with a total of 10, a count of 12 is
    // therefore set as 10.
    m_bar->setValue(std::min(state->onRouter, std::max(1, state->total)));
}

}  // namespace kiv
