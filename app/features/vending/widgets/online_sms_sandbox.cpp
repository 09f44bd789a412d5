/*
 * Lets a message be edited and asks for it to be run, but runs nothing itself: a click or
 * Ctrl+Enter emits executeRequested without the message, which the receiver can read through
 * text(). Results come back through setLog, which also picks the page of the stream box, and
 * setRunning marks the time in between. The button's enabled state doubles as the running flag, so
 * the mouse and the keyboard obey the same lock.
 */
#include "online_sms_sandbox.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/vending/models/online_vending_tab_state.h"
#include "features/vending/widgets/online_card_frame.h"
#include "widgets/busy_spinner.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>

namespace kiv {

OnlineSmsSandbox::OnlineSmsSandbox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ov_sandbox"));
    QVBoxLayout* column = OnlineCardFrame::fill(this, 20, 12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    // This tile must stay the first item of the heading, because its fill is replaced below
    // through itemAt(0). The cast there skips anything that is not a label.
    heading->addWidget(onlineIconTile(QStringLiteral("developer_mode"), AppColors::cardsAccent, 0.0, 36, 8));
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ov_sb_title"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; font-weight: 700; }").arg(AppColors::onSurface.name()));
    heading->addWidget(m_title, 1);
    column->addLayout(heading);
    // The tile's own fill is the pale rose of the burgundy accent.
    if (auto* tile = qobject_cast<QLabel*>(heading->itemAt(0)->widget()))
        tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }").arg(AppColors::cardsAccentContainer.name()));
    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("ov_sb_desc"));
    m_description->setWordWrap(true);
    m_description->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(AppColors::onSurfaceMuted.name()));
    column->addWidget(m_description);

    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("ov_sb_field"));
    // Tab moves on to the next control instead of typing a tab character.
    m_field->setTabChangesFocus(true);
    // The field starts with a sample so that a run is possible at once. applyTexts changes only
    // the placeholder, so a change of language keeps whatever was typed.
    m_field->setPlainText(OnlineVendingTabState::kSampleMessage);
    const int line = m_field->fontMetrics().lineSpacing();
    // Three text lines plus 20 px for the border, padding and margins: a 17 px line gives 71 px.
    // Longer messages scroll inside the field.
    m_field->setFixedHeight(line * 3 + 20);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 10px; padding: 4px; }")
                               .arg(AppColors::vendingPage.name(), AppColors::outline.name()));
    // Key presses go to the focused field and not to this widget, so the shortcut has to be caught
    // before the field handles it.
    m_field->installEventFilter(this);
    column->addWidget(m_field);

    m_execute = new QPushButton;
    m_execute->setObjectName(QStringLiteral("ov_sb_execute"));
    m_execute->setIcon(MaterialIcons::icon(QStringLiteral("play_arrow"), AppColors::onAccent));
    m_execute->setMinimumHeight(40);
    m_execute->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                            " font-weight: 600; padding: 8px; }"
                                            " QPushButton:disabled { background: %3; }")
                                 .arg(AppColors::cardsAccent.name(), AppColors::onAccent.name(), AppColors::cardsAccentHover.name()));
    // A layout inside the button places only the ring, 12 px from the leading edge; the button
    // still paints its own text. The stretch keeps the ring at that edge, which changes sides in a
    // right-to-left language.
    auto* buttonRow = new QHBoxLayout(m_execute);
    buttonRow->setContentsMargins(12, 0, 12, 0);
    m_spinner = new BusySpinner(AppColors::onAccent, 2);
    m_spinner->setFixedSize(18, 18);
    // Hidden explicitly, so showing the page does not reveal the ring before a run.
    m_spinner->hide();
    buttonRow->addWidget(m_spinner, 0, Qt::AlignLeading | Qt::AlignVCenter);
    buttonRow->addStretch(1);
    connect(m_execute, &QPushButton::clicked, this, &OnlineSmsSandbox::executeRequested);
    column->addWidget(m_execute);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("role", QStringLiteral("divider"));
    column->addWidget(divider);
    m_streamTitle = new QLabel;
    m_streamTitle->setObjectName(QStringLiteral("ov_sb_stream_title"));
    m_streamTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; }").arg(AppColors::onSurface.name()));
    column->addWidget(m_streamTitle);

    m_stream = new QStackedWidget;
    m_stream->setObjectName(QStringLiteral("ov_sb_stream"));
    // A fixed height keeps the page from moving when lines arrive or the notice gives way to the
    // log.
    m_stream->setFixedHeight(kStreamHeight);
    m_stream->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the dark fill and rounding on the box alone; it has to
    // match the name set above.
    m_stream->setStyleSheet(QStringLiteral("#ov_sb_stream { background: %1; border-radius: 10px; }").arg(AppColors::vendingStream.name()));
    m_ready = new QLabel;
    m_ready->setObjectName(QStringLiteral("ov_sb_ready"));
    m_ready->setAlignment(Qt::AlignCenter);
    m_ready->setWordWrap(true);
    m_ready->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; background: transparent; }").arg(AppColors::neutral.name()));
    m_lines = new QStringListModel(this);
    m_log = new QListView;
    m_log->setObjectName(QStringLiteral("ov_sb_log"));
    m_log->setModel(m_lines);
    // Wrapped lines differ in height, so the view may not reuse the first row's size for the
    // others.
    m_log->setUniformItemSizes(false);
    m_log->setWordWrap(true);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->setFocusPolicy(Qt::NoFocus);
    // The log keeps reading from left to right even when the rest of the page is mirrored.
    m_log->setLayoutDirection(Qt::LeftToRight);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_log->setFont(mono);
    m_log->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; color: %1; padding: 8px; }")
                             .arg(AppColors::vendingStreamInk.name()));
    m_stream->addWidget(m_ready);
    m_stream->addWidget(m_log);
    column->addWidget(m_stream);
}

void OnlineSmsSandbox::applyTexts(const AppStrings& s)
{
    m_title->setText(s.ovSbTitle());
    m_description->setText(s.ovSbDesc());
    m_field->setPlaceholderText(s.ovSbHint());
    m_execute->setText(s.ovSbExecute());
    m_streamTitle->setText(s.ovSbStream());
    m_ready->setText(s.ovSbReady());
}

void OnlineSmsSandbox::setLog(const QStringList& lines)
{
    // The whole list is replaced and shown in the order given, so putting the newest line first is
    // up to the caller.
    m_lines->setStringList(lines);
    // The cast gives both branches one type, as a label and a list view pointer do not convert to
    // each other.
    m_stream->setCurrentWidget(lines.isEmpty() ? static_cast<QWidget*>(m_ready) : m_log);
}

void OnlineSmsSandbox::setRunning(bool running)
{
    // Disabling the button also blocks Ctrl+Enter, which checks this state in eventFilter.
    m_execute->setEnabled(!running);
    m_spinner->setVisible(running);
    // The icon is taken away while the ring turns, then the same one as in the constructor is put
    // back.
    m_execute->setIcon(running ? QIcon() : MaterialIcons::icon(QStringLiteral("play_arrow"), AppColors::onAccent));
}

QString OnlineSmsSandbox::text() const { return m_field->toPlainText(); }

QStringList OnlineSmsSandbox::logLines() const { return m_lines->stringList(); }

bool OnlineSmsSandbox::showsReady() const { return m_stream->currentWidget() == m_ready; }

bool OnlineSmsSandbox::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Enter in the message runs the test; Enter alone starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key and Enter the one on the keypad. Testing the Ctrl bit alone lets
        // Ctrl+Shift+Enter count too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (m_execute->isEnabled())
                emit executeRequested();
            // The press is swallowed even during a run, when no signal is sent, so it never
            // reaches the field.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kiv
