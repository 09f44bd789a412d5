/*
 * Shows the phase of a shared UpdateDialogState and hands every button press back to it. The
 * state's changed signal runs redraw, which copies title, text, progress and buttons into the
 * widgets. Leaving takes a round trip: reject asks the state to close, and the state's
 * closeRequested signal then ends the dialog. While the state's canClose is false, neither reject
 * nor closeEvent lets the dialog go.
 */
#include "update_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/update/update_dialog_state.h"
#include "button_text.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

QString buttonName(UpdateDialogState::Button button)
{
    switch (button) {
    case UpdateDialogState::Button::later:
        return QStringLiteral("update_later");
    case UpdateDialogState::Button::updateNow:
        return QStringLiteral("update_now");
    case UpdateDialogState::Button::close:
        return QStringLiteral("update_close");
    case UpdateDialogState::Button::retry:
        return QStringLiteral("update_retry");
    }
    return {};
}

}  // namespace

// The state must not be null: it is connected to and read here. The closing redraw fills the
// widgets at once, so a state already under way shows without waiting for its next change.
UpdateDialog::UpdateDialog(std::shared_ptr<UpdateDialogState> state, QWidget* parent)
    : QDialog(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("update_dialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("Kiv"));
    // A dialog is a window of its own, and Qt does not pass a layout direction down to windows, so
    // it is copied by hand.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setMinimumWidth(360);
    setMaximumWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("update_dialog_icon"));
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("system_update"), AppColors::info).pixmap(26, 26));
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("update_dialog_title"));
    m_title->setProperty("role", QStringLiteral("titleMedium"));
    m_title->setTextFormat(Qt::PlainText);  // the version and source come from the release server
    // The title keeps beside its icon in both directions (English text would align away from it).
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(m_title);
    head->addStretch(1);
    column->addLayout(head);

    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("update_dialog_text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("update_dialog_progress"));
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    column->addWidget(m_text);

    m_buttons = new QHBoxLayout;
    // The stretch stays first in the row, so the buttons redraw appends later gather at the far
    // end.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);

    connect(m_state.get(), &UpdateDialogState::changed, this, &UpdateDialog::redraw);
    // Goes straight to done, because reject would test canClose again and could refuse.
    connect(m_state.get(), &UpdateDialogState::closeRequested, this, [this] { QDialog::done(QDialog::Rejected); });
    redraw();
}

// The signals are cut before close, or its answer would run slots on a dialog being taken down.
UpdateDialog::~UpdateDialog()
{
    // A download still running stops at its next step.
    disconnect(m_state.get(), nullptr, this, nullptr);
    m_state->close();
}

void UpdateDialog::redraw()
{
    const UpdateDialogState& s = *m_state;
    m_title->setText(s.title());
    const bool downloading = s.phase() == UpdatePhase::downloading;
    m_bar->setVisible(downloading);
    if (downloading) {
        if (s.progress() <= 0) {
            m_bar->setRange(0, 0);  // busy until the first bytes
        } else {
            // Leaves the busy range of 0 to 0 before a value is set. Progress is a fraction: 0.429
            // shows as 42, the rest cut off.
            m_bar->setRange(0, 100);
            m_bar->setValue(int(s.progress() * 100));
        }
    }
    m_text->setText(s.content());

    // The buttons of this phase, rebuilt only when they change. A pressed button may be the one
    // going: it is deleted later, once its click has returned.
    const QList<UpdateDialogState::Button> buttons = s.buttons();
    // Progress changes usually end here, so the buttons and the keyboard focus stay as they are
    // during a download.
    if (buttons == m_shownKinds)
        return;
    for (QPushButton* b : std::as_const(m_shownButtons)) {
        // Hidden at once, since until its deletion the old button would still take room in the row
        // beside the new ones.
        b->hide();
        b->deleteLater();
    }
    m_shownButtons.clear();
    m_shownKinds = buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        const UpdateDialogState::Button button = buttons[i];
        auto* push = new QPushButton(kiv::buttonText(UpdateDialogState::buttonText(button)), this);
        push->setObjectName(buttonName(button));
        // The last button is the main one: of later and updateNow, updateNow answers Enter and
        // later gets the text look.
        const bool main = i == buttons.size() - 1;
        push->setDefault(main);
        push->setAutoDefault(main);
        if (!main)
            push->setProperty("variant", QStringLiteral("text"));
        connect(push, &QPushButton::clicked, this, [this, button] { m_state->press(button); });
        m_buttons->addWidget(push);
        push->show();  // at once, not when the layout gets round to it
        m_shownButtons << push;
    }
    if (!m_shownButtons.isEmpty())
        m_shownButtons.constLast()->setFocus();
}

void UpdateDialog::reject()
{
    // Escape arrives here, and so does the window's close by way of QDialog::closeEvent.
    if (!m_state->canClose())
        return;  // the download cannot be left half-way
    if (m_state->isClosed())
        QDialog::reject();
    else
        m_state->close();  // answered by closeRequested
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    if (!m_state->canClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace kiv
