/*
 * Lets the user pick one shop from a searchable list. The shops go into a source model, a filter
 * over it holds the rows that match the query, and the list shows the filter, so each index coming
 * from the view belongs to the filter. A click, an activated line and Enter in the search field
 * meet in pick, which stores the shop before accepting; showShopPickerDialog then reads it from
 * the dialog.
 */
#include "shop_picker_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/clients_registry/models/shop_picker_model.h"
#include "features/clients_registry/widgets/shop_picker_delegate.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

ShopPickerDialog::ShopPickerDialog(LocaleProvider& locale, std::vector<Shop> shops, const QString& selectedId, QWidget* parent)
    : QDialog(parent)
{
    setUpFormDialog(this, QStringLiteral("afc_shop_picker"));
    const AppStrings s = AppStrings::of(locale);
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.crdAfcShopLabel());
    m_model = new ShopPickerModel(std::move(shops), selectedId, this);
    m_filter = new ShopPickerFilter(m_model, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* title = roleLabel("titleMedium", QStringLiteral("afc_picker_title"));
    title->setText(s.crdAfcShopLabel());
    column->addWidget(title);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("afc_picker_search"));
    m_search->setPlaceholderText(s.crdAfcShopSearch());
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("afc_picker_list"));
    m_list->setModel(m_filter);
    m_list->setItemDelegate(new ShopPickerDelegate(m_list));
    // Lets the view measure one row and use its size for the rest, so the delegate must give every
    // row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(m_list, 1);
    m_none = roleLabel("emptyMessage", QStringLiteral("afc_picker_none"));
    m_none->setText(s.crdAfcShopNone());
    m_none->setAlignment(Qt::AlignCenter);
    column->addWidget(m_none, 1);
    auto* cancel = textButton(QStringLiteral("afc_picker_cancel"));
    cancel->setText(s.cancel());
    // An auto-default button would be pressed by Enter in the search field, closing the dialog
    // without a shop just as the first line is being picked.
    cancel->setAutoDefault(false);
    column->addLayout(dialogButtonRow({cancel}));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setQuery(text);
        refreshEmpty();
    });
    connect(m_list, &QListView::clicked, this, &ShopPickerDialog::pick);
    connect(m_list, &QListView::activated, this, &ShopPickerDialog::pick);
    // Enter in the search field takes the first line shown.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // With no match Enter does nothing and the dialog stays open.
        if (m_filter->rowCount() > 0)
            pick(m_filter->index(0, 0));
    });
    // An empty list of shops triggers no text change, so the message must be settled once here.
    refreshEmpty();
    if (parent) {
        const QSize window = parent->window()->size();
        // The list gets 40% of the window's height, but at least 120. An 800 high window gives a
        // list of up to 320 and a dialog of 470; a 250 high one gives 120, and the dialog is held
        // to 234.
        const int listHeight = std::max(120, int(window.height() * 0.4));
        m_list->setMaximumHeight(listHeight);
        resize(std::min(420, window.width() - 16), std::min(window.height() - 16, listHeight + 150));
    }
    m_search->setFocus();
}

void ShopPickerDialog::pick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The view's row is not the model's row while a query is active: if the only match is the
    // model's row 4, the view reports row 0.
    m_picked = m_model->shopAt(m_filter->mapToSource(index).row());
    accept();
}

void ShopPickerDialog::refreshEmpty()
{
    // The list and the message have the same stretch in the column and just one is visible, so the
    // message takes over the list's place.
    const bool empty = m_filter->rowCount() == 0;
    m_list->setVisible(!empty);
    m_none->setVisible(empty);
}

QCoro::Task<std::optional<Shop>> showShopPickerDialog(QWidget* parent, LocaleProvider& locale, std::vector<Shop> shops,
                                                      QString selectedId)
{
    auto* dialog = new ShopPickerDialog(locale, std::move(shops), selectedId, parent);
    const std::optional<std::optional<Shop>> answer = co_await showDialog<std::optional<Shop>, ShopPickerDialog>(
        dialog, [](ShopPickerDialog& d, int result) -> std::optional<std::optional<Shop>> {
            if (result != QDialog::Accepted)
                return std::nullopt;
            return d.picked();
        });
    // The outer optional says whether the dialog was accepted, the inner one is the stored shop.
    // Both empty cases become a plain none for the caller.
    co_return answer ? *answer : std::nullopt;
}

}  // namespace kiv
