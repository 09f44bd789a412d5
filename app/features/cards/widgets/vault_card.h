#pragma once
// One blueprint in the blueprint vault: its name, its data, time and PIN figures, its network,
// its custom background, and the edit and delete buttons the user's rights allow. A blueprint of
// the operator's own is a card in its colour; one made from a preset slot ("customized") is a
// light card marked by a stripe of its colour on the start side. The card keeps no state; its
// buttons call back into the tab that made it.

#include "core/domain/cards/card_template.h"

#include <QFrame>

#include <functional>

class QToolButton;

namespace kiv {

class ElidedLabel;
class LocaleProvider;

class VaultCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kGapBelow = 10;

    VaultCard(CardTemplate blueprint, bool customized, LocaleProvider& locale, std::function<void()> onEdit,
              std::function<void()> onDelete, QWidget* parent = nullptr);

    const CardTemplate& blueprint() const { return m_blueprint; }
    bool isCustomized() const { return m_customized; }

    // The card's face, without the gap below it.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTexts();
    QToolButton* actionButton(const QString& objectName, const QString& icon, bool red, std::function<void()> action);
    ElidedLabel* line(const QString& objectName, const QString& icon);

    CardTemplate m_blueprint;
    bool m_customized;
    LocaleProvider& m_locale;

    ElidedLabel* m_title;
    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
    ElidedLabel* m_data;
    ElidedLabel* m_pin;
    ElidedLabel* m_network;
    ElidedLabel* m_background = nullptr;
};

}  // namespace kiv
