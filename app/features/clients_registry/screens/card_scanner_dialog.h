#pragma once
// The card scanner: codes from the printed sheets fill a cart of cards (CardScanner), which
// "Use <n> Cards in Transaction" hands to the caller. Codes come from a code source (the
// barcode reader that types, by default); there is no text entry. 560 px wide, never wider
// than its window.

#include "core/domain/shops/scanned_cart_item.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;

namespace kiv {

class AppDatabase;
class CardRangeSource;
class CardScanner;
class CodeSource;
class LocaleProvider;

struct CardScannerServices {
    std::shared_ptr<CardRangeSource> reads;
    LocaleProvider& locale;
    // The source of codes, made for the dialog (and owned by it); none: the keyboard wedge.
    std::function<CodeSource*(QWidget* dialog)> codeSource{};

    // The database's reads.
    static CardScannerServices of(AppDatabase& db, LocaleProvider& locale);
};

class CardScannerDialog : public QDialog {
    Q_OBJECT
public:
    CardScannerDialog(CardScannerServices services, QString shopId, QString shopName, bool isReturnMode,
                      QWidget* parent = nullptr);
    ~CardScannerDialog() override;

    CardScanner& scanner() const { return *m_scanner; }
    CodeSource& codeSource() const { return *m_source; }
    std::vector<ScannedCartItem> cart() const;

private:
    void applyTexts();
    void refresh();

    CardScannerServices m_services;
    QString m_shopName;
    CardScanner* m_scanner;
    CodeSource* m_source = nullptr;

    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_badge;
    QTabBar* m_tabs;
    QLabel* m_status;
    QFrame* m_cartPanel;
    QLabel* m_cartHeading;
    QVBoxLayout* m_cartLines;
    QFrame* m_totalDivider;
    QLabel* m_totalLabel;
    QLabel* m_totalValue;
    QPushButton* m_cancel;
    QPushButton* m_clear;
    QPushButton* m_use;
};

// Opens the scanner; ends when it closes: the cart (in cart order) after "Use <n> Cards in
// Transaction", none after Cancel or any other way of closing.
QCoro::Task<std::optional<std::vector<ScannedCartItem>>> showCardScannerDialog(QWidget* parent,
                                                                               CardScannerServices services,
                                                                               QString shopId,
                                                                               QString shopName,
                                                                               bool isReturnMode);

}  // namespace kiv
