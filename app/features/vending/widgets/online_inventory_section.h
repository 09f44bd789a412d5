#pragma once
// The inventory section of the online vending page: the title, the generate button (PC only,
// with at least one template) and the refresh button, the phone notice, and the table of card
// templates with their online cost, stock and sales; or the notice that no template exists.
// Enter on a row, or its edit button, asks for that template's pricing dialog.

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class QBoxLayout;

namespace kiv {

class AppStrings;
class OnlineInventoryDelegate;
class OnlineInventoryModel;

class OnlineInventorySection : public QWidget {
    Q_OBJECT
public:
    explicit OnlineInventorySection(OnlineInventoryModel& model, QWidget* parent = nullptr);

    void applyTexts(const AppStrings& s);
    // Mobile: the controls under the titles, the table 860 px wide scrolling sideways.
    void setMobile(bool mobile);
    // The generate button's state: templates exist and this is the PC copy.
    void setCanGenerate(bool templatesExist, bool pcPlatform);
    void refit();

    QTableView* table() const { return m_table; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* refreshButton() const { return m_refresh; }

signals:
    void generateRequested();
    void refreshRequested();
    void editRequested(const QString& templateId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sizeColumns();

    OnlineInventoryModel& m_model;
    QBoxLayout* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_phoneNotice = nullptr;
    QWidget* m_noBlueprints = nullptr;
    QLabel* m_noBpTitle = nullptr;
    QLabel* m_noBpBody = nullptr;
    QTableView* m_table = nullptr;
    OnlineInventoryDelegate* m_delegate = nullptr;
    bool m_mobile = false;
};

}  // namespace kiv
