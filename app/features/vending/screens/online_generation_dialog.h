#pragma once
// The pool generation dialog: a saved card template (the first at first) and a quantity (100 at
// first). Generate hands both to the page's state; while the run lasts both buttons are inert
// and the dialog cannot be closed. A successful run closes it; a failed one leaves it open for
// another try.

#include "core/domain/cards/card_template.h"
#include "features/vending/models/online_vending_tab_state.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kiv {

class AppStrings;
class BusySpinner;

class OnlineGenerationDialog : public QDialog {
    Q_OBJECT
public:
    using Generate = std::function<QCoro::Task<OnlineVendingTabState::Outcome>(CardTemplate, QString quantity)>;

    OnlineGenerationDialog(std::vector<CardTemplate> templates, const AppStrings& s, Generate generate, QWidget* parent = nullptr);

    QComboBox* templateBox() const { return m_templates; }
    QLineEdit* quantityField() const { return m_quantity; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool generating() const { return m_generating; }

    void reject() override;

private:
    QCoro::Task<void> run();
    void setGenerating(bool on);

    std::vector<CardTemplate> m_list;
    Generate m_run;
    QString m_batchText;
    QString m_generatingText;
    QComboBox* m_templates;
    QLineEdit* m_quantity;
    QPushButton* m_cancel;
    QPushButton* m_generate;
    BusySpinner* m_spinner;
    bool m_generating = false;
};

}  // namespace kiv
