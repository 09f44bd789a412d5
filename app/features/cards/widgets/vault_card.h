#pragma once
// The look of one blueprint in the blueprint vault, as the vault's delegate stamps it on each
// row: its name, its data, time and PIN figures, its network, its custom background, and the
// edit and delete buttons the user's rights allow. A blueprint of the operator's own is a card
// in its colour; one made from a preset slot ("customized") is a light card marked by a stripe
// of its colour on the start side. The card holds only what it was last filled with.

#include <QFrame>

#include <cstdint>
#include <optional>

class QGraphicsDropShadowEffect;
class QLabel;
class QModelIndex;
class QToolButton;

namespace kiv {

class ElidedLabel;

class VaultCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kGapBelow = 10;
    // The buttons' names, which are the actions the vault reports.
    static inline const QString kEdit = QStringLiteral("vault_card_edit");
    static inline const QString kDelete = QStringLiteral("vault_card_delete");

    explicit VaultCard(QWidget* parent = nullptr);

    // Shows a row of a BlueprintVaultModel, with the buttons the user's rights allow.
    void fill(const QModelIndex& index, bool canEdit, bool canDelete);
    void setButtonTexts(const QString& edit, const QString& remove);

    bool isCustomized() const { return m_customized; }
    // The card's face, without the gap below it.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* actionButton(const QString& objectName);
    ElidedLabel* line(const QString& objectName, QLabel*& glyph);
    void restyle();

    std::uint32_t m_colour = 0;
    bool m_customized = false;
    std::optional<bool> m_styledCustomized;

    QGraphicsDropShadowEffect* m_shadow;
    ElidedLabel* m_title;
    QToolButton* m_edit;
    QToolButton* m_delete;
    ElidedLabel* m_data;
    ElidedLabel* m_pin;
    ElidedLabel* m_network;
    ElidedLabel* m_background;
    QLabel* m_dataGlyph;
    QLabel* m_pinGlyph;
    QLabel* m_networkGlyph;
    QLabel* m_backgroundGlyph;
};

}  // namespace kiv
