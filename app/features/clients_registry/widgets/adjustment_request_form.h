#pragma once
// The form with which a user asks the owner to correct the registry: pick a shop, then either
// one of its sales of this month (card counts and the amount collected; the total follows from
// the counts) or, with no sale picked, the shop's own details. Nothing changes directly: each
// request is stored as a proposal that waits for the owner. The picked shop and sale are the
// records as they were when picked; what is offered is read again at each notification of the
// holder, and the typed texts survive it. A write that fails shows its error in red and the
// form keeps its state.

#include "core/domain/shops/shop.h"
#include "core/domain/shops/shop_transaction.h"
#include "features/clients_registry/utils/adjustment_request_text.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class AdjustableTransactionDelegate;
class AdjustableTransactionModel;
class ClientsProvider;
class CountChangeChip;
class LocaleProvider;
class NoticeBanner;
class RbacProvider;
class ShopPickerModel;

class AdjustmentRequestForm : public QWidget {
    Q_OBJECT
public:
    AdjustmentRequestForm(ClientsProvider& clients, RbacProvider& rbac, LocaleProvider& locale, QWidget* parent = nullptr);
    ~AdjustmentRequestForm() override;

    const std::optional<Shop>& pickedShop() const { return m_shop; }
    const std::optional<ShopTransaction>& pickedTransaction() const { return m_transaction; }

    // The suggestions' choice and the clear button.
    void pickShop(const QString& shopId);
    void clearShop();
    // The transaction list's choice.
    void selectTransaction(const QString& transactionId);
    // The two submit buttons.
    QCoro::Task<void> submitAdjustment();
    QCoro::Task<void> submitShopInfoAdjustment();

    QLineEdit* searchField() const { return m_search; }
    QCompleter* completer() const { return m_completer; }
    QAction* clearAction() const { return m_clear; }
    QComboBox* transactionChoice() const { return m_txChoice; }
    AdjustableTransactionModel& transactionModel() const { return *m_txModel; }
    // The count input of a row: "Card 500" or the card type; none when there is no such row.
    QLineEdit* countField(const QString& label) const;
    CountChangeChip* countChip(const QString& label) const;
    int countRowCount() const { return int(m_rows.size()); }
    QLineEdit* amountField() const { return m_amount; }
    QPushButton* submitButton() const { return m_submit; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* ownerField() const { return m_owner; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* addressField() const { return m_address; }
    QComboBox* zoneChoice() const { return m_zoneChoice; }
    QPushButton* submitInfoButton() const { return m_submitInfo; }

    // What is shown now (empty when hidden).
    QString noticeText() const;  // the orange notice or warning
    QString totalText() const;
    ToneText totalChangeText() const;
    ToneText dueText() const;
    QString errorText() const;
    bool editorShown() const;
    bool detailsShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CountRow {
        AdjustmentCountRow row;
        QWidget* box = nullptr;
        QLineEdit* field = nullptr;
        CountChangeChip* chip = nullptr;
    };

    void build();
    void applyTexts();
    // Reads the holder again and shows the form's state.
    void refresh();
    void refreshShops();
    void refreshFigures();
    void onSearchEdited(const QString& text);
    void pickFirstSuggestion();
    void disposeCountControllers();
    QStringList typedCounts() const;
    void setError(const QString& text);
    void showMessage(const QString& text);

    ClientsProvider& m_clients;
    RbacProvider& m_rbac;
    LocaleProvider& m_locale;

    std::optional<Shop> m_shop;
    std::optional<ShopTransaction> m_transaction;
    QString m_zone;
    std::vector<CountRow> m_rows;
    std::shared_ptr<const std::vector<Shop>> m_listedShops;

    QLabel* m_title;
    NoticeBanner* m_info;
    QLabel* m_searchLabel;
    QLineEdit* m_search;
    QAction* m_clear;
    QCompleter* m_completer;
    ShopPickerModel* m_shopModel = nullptr;
    QLabel* m_error;

    QWidget* m_txBlock;
    QLabel* m_txLabel;
    QComboBox* m_txChoice;
    AdjustableTransactionModel* m_txModel;
    AdjustableTransactionDelegate* m_txDelegate;
    NoticeBanner* m_notice;

    QWidget* m_editor;
    QLabel* m_editorHeading;
    QVBoxLayout* m_rowsBox;
    QLabel* m_totalCaption;
    QLabel* m_total;
    QLabel* m_totalNote;
    QLabel* m_totalWas;
    QLabel* m_totalChange;
    QLabel* m_amountLabel;
    QLineEdit* m_amount;
    QLabel* m_amountHelper;
    QLabel* m_due;
    QPushButton* m_submit;

    QWidget* m_details;
    QLabel* m_detailsHeading;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_ownerLabel;
    QLineEdit* m_owner;
    QLabel* m_phoneLabel;
    QLineEdit* m_phone;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLabel* m_zoneLabel;
    QComboBox* m_zoneChoice;
    QPushButton* m_submitInfo;
};

}  // namespace kiv
