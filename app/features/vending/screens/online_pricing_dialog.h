#pragma once
// The pricing dialog of one card template: its online selling cost (unique among the packages on
// sale) and its low-stock threshold. Save hands both texts to the page's state, and the dialog
// closes only when the configuration was written; a refusal leaves it open with what was typed.

#include "features/vending/models/online_vending_tab_state.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kiv {

class AppStrings;

class OnlinePricingDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<OnlineVendingTabState::Outcome>(QString cost, QString threshold)>;

    OnlinePricingDialog(const QString& cardName, double price, std::int64_t threshold, const AppStrings& s, Save save,
                        QWidget* parent = nullptr);

    QLineEdit* costField() const { return m_cost; }
    QLineEdit* thresholdField() const { return m_threshold; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool saving() const { return m_saving; }

private:
    QCoro::Task<void> save();

    Save m_save;
    QLineEdit* m_cost;
    QLineEdit* m_threshold;
    QPushButton* m_cancel;
    QPushButton* m_saveButton;
    bool m_saving = false;
};

}  // namespace kiv
