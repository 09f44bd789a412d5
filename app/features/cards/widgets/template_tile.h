#pragma once
// One blueprint's sync state, 240 px wide: its name, data limit and validity, how many of its
// cards are on file in that state, and "Synced" or "Not synced". A synced tile is pale green
// with the blueprint's colour on its dot; a waiting one near-white and grey.

#include "features/cards/utils/inventory_overview.h"

#include <QFrame>

class QLabel;

namespace kiv {

class ElidedLabel;
class LocaleProvider;

class TemplateTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    explicit TemplateTile(LocaleProvider& locale, QWidget* parent = nullptr);

    void setEntry(const InventorySyncEntry& entry);
    const InventorySyncEntry& entry() const { return m_entry; }
    // The visible lines, top to bottom (for tests and accessibility).
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTexts();

    LocaleProvider& m_locale;
    InventorySyncEntry m_entry;
    bool m_styled = false;
    ElidedLabel* m_name;
    QLabel* m_data;
    QLabel* m_validity;
    QWidget* m_cardsRow;
    QLabel* m_cardsIcon;
    QLabel* m_cards;
    QLabel* m_stateIcon;
    QLabel* m_state;
};

}  // namespace kiv
