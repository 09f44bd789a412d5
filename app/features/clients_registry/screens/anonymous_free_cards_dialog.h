#pragma once
// Gives cards away free as a promotion: to a shop chosen in the shop picker, or to nobody in the
// registry with a comment naming the recipient. One quantity per card type; the value is the
// cards' sale price. "Confirm Distribution" hands the inputs as they stand to
// ClientsProvider::distributeFreeCards, which stores all of it in one transaction; the dialog
// closes on success and shows the result, and stays open with its inputs on any refusal.
// Closed while a distribution runs, the distribution is still stored but nothing is shown.

#include "core/domain/shops/scanned_cart_item.h"
#include "core/models/card_inventory_summary.h"
#include "features/clients_registry/data/free_cards_distribution.h"
#include "features/clients_registry/screens/card_scanner_dialog.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QGridLayout;

namespace kiv {

class ClientsProvider;
class LocaleProvider;

class AnonymousFreeCardsDialog : public QDialog {
    Q_OBJECT
public:
    AnonymousFreeCardsDialog(ClientsProvider& clients, LocaleProvider& locale, CardScannerServices scanner,
                             std::vector<CardInventorySummary> cardTypes, bool phone, QWidget* parent);

    bool isProcessing() const { return m_processing; }
    bool commentError() const { return m_commentError; }
    double totalValue() const { return m_totalValue; }
    const std::optional<Shop>& selectedShop() const { return m_selectedShop; }
    void setSelectedShop(std::optional<Shop> shop);
    // Takes over a confirmed scan: its cards per card type, in cart order.
    void takeScannedCards(const std::vector<ScannedCartItem>& cart);
    int scannedCount() const;
    QLineEdit* quantityField(const QString& cardType) const;
    // "Confirm Distribution".
    void confirm();

private:
    struct Row {
        QString cardType;
        double price = 0.0;
        QLabel* name = nullptr;
        QLineEdit* quantity = nullptr;
        QLabel* amount = nullptr;
    };

    QCoro::Task<void> runDistribution();
    QCoro::Task<void> openShopPicker();
    QCoro::Task<void> openScanner();
    void recalc();
    void applyTexts();
    void refreshShopField();
    void refreshNotes();
    FreeCardsRequest request() const;

    ClientsProvider& m_clients;
    LocaleProvider& m_locale;
    CardScannerServices m_scanner;
    bool m_phone = false;
    std::vector<Row> m_rows;
    double m_totalValue = 0.0;
    bool m_processing = false;
    bool m_picking = false;
    std::optional<Shop> m_selectedShop;
    bool m_commentError = false;
    QHash<QString, std::vector<std::int64_t>> m_scannedIdsByType;

    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_shopLabel;
    QPushButton* m_shopField;
    QToolButton* m_shopClear;
    QLabel* m_shopHelper;
    QPushButton* m_scan;
    QLabel* m_scanBadge;
    QLabel* m_typeHeading;
    QLabel* m_qtyHeading;
    QLabel* m_amountHeading;
    QLabel* m_noCards = nullptr;
    QLabel* m_totalLabel;
    QLabel* m_totalFigure;
    QLabel* m_notesLabel;
    QPlainTextEdit* m_notes;
    QLabel* m_notesHelper;
    QLabel* m_notesError;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

QCoro::Task<void> showAnonymousFreeCardsDialog(QWidget* parent, ClientsProvider& clients, LocaleProvider& locale,
                                               CardScannerServices scanner, std::vector<CardInventorySummary> cardTypes,
                                               bool phone);

}  // namespace kiv
