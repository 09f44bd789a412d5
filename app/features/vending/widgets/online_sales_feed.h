#pragma once
// The live sales feed card: its title and subtitle, then the newest online sales as a list
// that stands in the page (no scrolling of its own), or the receipt icon and the empty text.

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace kiv {

class AppStrings;
class FittedListView;
class OnlineSalesFeedDelegate;
class OnlineSalesFeedModel;

class OnlineSalesFeed : public QWidget {
    Q_OBJECT
public:
    explicit OnlineSalesFeed(OnlineSalesFeedModel& model, QWidget* parent = nullptr);

    void applyTexts(const AppStrings& s);
    void setMobile(bool mobile);
    FittedListView* list() const { return m_list; }
    bool showsEmpty() const;

private:
    void showEmptyOrList();

    OnlineSalesFeedModel& m_model;
    QBoxLayout* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    FittedListView* m_list = nullptr;
    OnlineSalesFeedDelegate* m_delegate = nullptr;
    bool m_mobile = false;
};

}  // namespace kiv
