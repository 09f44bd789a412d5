#pragma once
// The card type filter of the live session monitor: "All Cards" or a choice of card names. It
// edits a copy of the caller's selection (insertion-ordered; names no longer offered stay until
// "All Cards" is checked) and answers the new one only on Apply; Cancel or Escape answer none.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;

namespace kiv {

class LocaleProvider;

class CardTypeFilterDialog : public QDialog {
    Q_OBJECT
public:
    CardTypeFilterDialog(QStringList availableCards, QStringList selected, LocaleProvider& locale,
                         QWidget* parent = nullptr);

    const QStringList& selection() const { return m_tempSelection; }
    QCheckBox* allCardsBox() const { return m_all; }
    QCheckBox* boxOf(const QString& name) const;

private:
    void sync();

    QStringList m_available;
    QStringList m_tempSelection;
    QCheckBox* m_all = nullptr;
    std::vector<QCheckBox*> m_boxes;
};

// The applied selection (empty: all card types), or none when cancelled.
QCoro::Task<std::optional<QStringList>> showCardTypeFilterDialog(QWidget* parent, QStringList availableCards,
                                                                 QStringList selected, LocaleProvider& locale);

}  // namespace kiv
