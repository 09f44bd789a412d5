/*
 * Lets the user pick card names and keeps the choice in one list, m_tempSelection, from which the
 * check boxes are redrawn. A click changes the list first and then calls sync, so the boxes never
 * hold a state of their own. One box is built per offered name in the same order, which makes an
 * index into m_available valid for m_boxes too. The coroutine at the end shows the dialog and
 * hands the list out only when it was accepted.
 */
#include "card_type_filter_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "widgets/show_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kiv {

namespace {
constexpr int kMaxListHeight = 360;
}

CardTypeFilterDialog::CardTypeFilterDialog(QStringList availableCards, QStringList selected, LocaleProvider& locale,
                                           QWidget* parent)
    : QDialog(parent), m_available(std::move(availableCards)), m_tempSelection(std::move(selected))
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("card_type_filter_dialog"));
    setModal(true);
    setWindowTitle(s.susFilterByCardType());
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(s.susFilterByCardType());
    title->setProperty("role", QStringLiteral("titleMedium"));
    column->addWidget(title);

    auto* content = new QWidget;
    // The fixed width makes content->width() dependable further down, before any layout has run.
    content->setFixedWidth(260);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    m_all = new QCheckBox(s.susAllCards());
    m_all->setObjectName(QStringLiteral("ctf_all"));
    list->addWidget(m_all);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    list->addWidget(divider);
    for (const QString& name : m_available) {
        auto* box = new QCheckBox(name);
        box->setObjectName(QStringLiteral("ctf_") + name);
        list->addWidget(box);
        m_boxes.push_back(box);
        // The name is captured by copy because the loop's reference does not outlive the loop. A
        // newly checked name goes to the end: with A and B chosen, unchecking A and checking it
        // again gives B, A.
        connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
            if (on && !m_tempSelection.contains(name))
                m_tempSelection << name;
            else if (!on)
                m_tempSelection.removeAll(name);
            // Needed for the "All Cards" box as well: unchecking the last chosen name empties the
            // list, and that checks it.
            sync();
        });
    }
    list->addStretch(1);
    // "All Cards" is checked only while the list is empty, so unchecking it starts from nothing
    // and picks the offered names in their order. With no names offered the list stays empty and
    // sync checks the box again.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_tempSelection.clear();
        else
            for (const QString& name : m_available)
                if (!m_tempSelection.contains(name))
                    m_tempSelection << name;
        sync();
    });
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area asks for little room of its own: give it the list's height, up to 360 px,
    // and the list's width with the room of a vertical bar when the list scrolls.
    content->ensurePolished();  // measured in the style's fonts
    const int listHeight = content->sizeHint().height();
    // A list of 500 px gets a height of 360 and extra width for the bar; one of 200 px keeps its
    // 200 and gets no extra width.
    scroll->setFixedHeight(std::min(listHeight, kMaxListHeight));
    scroll->setMinimumWidth(content->width() + (listHeight > kMaxListHeight ? scroll->verticalScrollBar()->sizeHint().width() : 0));
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(s.s(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    cancel->setObjectName(QStringLiteral("ctf_cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* apply = new QPushButton(s.apply());
    apply->setObjectName(QStringLiteral("ctf_apply"));
    apply->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    // The boxes were created unchecked; this shows the selection passed in.
    sync();
}

QCheckBox* CardTypeFilterDialog::boxOf(const QString& name) const
{
    // The match is exact and case-sensitive; a name that is not offered gives a null pointer.
    const qsizetype at = m_available.indexOf(name);
    return at < 0 ? nullptr : m_boxes[std::size_t(at)];
}

// Writes the list into the boxes. setChecked does not emit clicked, so the handlers that call this
// are not entered again. A chosen name without a box still keeps "All Cards" unchecked.
void CardTypeFilterDialog::sync()
{
    m_all->setChecked(m_tempSelection.isEmpty());
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_tempSelection.contains(m_available[qsizetype(i)]));
}

QCoro::Task<std::optional<QStringList>> showCardTypeFilterDialog(QWidget* parent, QStringList availableCards,
                                                                 QStringList selected, LocaleProvider& locale)
{
    auto* dialog = new CardTypeFilterDialog(std::move(availableCards), std::move(selected), locale, parent);
    co_return co_await showDialog<QStringList, CardTypeFilterDialog>(
        dialog, [](CardTypeFilterDialog& d, int result) -> std::optional<QStringList> {
            // None means leave the old filter alone, which differs from an accepted empty list.
            if (result != QDialog::Accepted)
                return std::nullopt;
            // selection() returns a reference into the dialog, so the answer is copied to outlive
            // it.
            return QStringList(d.selection());
        });
}

}  // namespace kiv
