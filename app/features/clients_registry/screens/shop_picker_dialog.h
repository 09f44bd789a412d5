#pragma once
// The free cards dialog's shop picker: a search field (focused at open) over the shops, which
// narrows the list by name, owner or zone. A click (or Enter on a line) closes it with that
// shop; Cancel or Escape closes it without one.

#include "core/domain/shops/shop.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kiv {

class LocaleProvider;
class ShopPickerFilter;
class ShopPickerModel;

class ShopPickerDialog : public QDialog {
    Q_OBJECT
public:
    // `shops` already sorted; `selectedId` the dialog's current choice (empty: none).
    ShopPickerDialog(LocaleProvider& locale, std::vector<Shop> shops, const QString& selectedId, QWidget* parent);

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    const std::optional<Shop>& picked() const { return m_picked; }

private:
    void pick(const QModelIndex& index);
    void refreshEmpty();

    ShopPickerModel* m_model;
    ShopPickerFilter* m_filter;
    std::optional<Shop> m_picked;
    QLineEdit* m_search;
    QListView* m_list;
    QLabel* m_none;
};

QCoro::Task<std::optional<Shop>> showShopPickerDialog(QWidget* parent, LocaleProvider& locale, std::vector<Shop> shops,
                                                      QString selectedId);

}  // namespace kiv
