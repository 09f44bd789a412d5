/*
 * Builds the scanner's window and keeps it in step with a CardScanner, which holds the cart and
 * takes in the codes. A code runs from the code source into the scanner, and the scanner's changed
 * signal makes the dialog redraw status, cart and buttons from the scanner's current state. The
 * widgets are therefore output only, and the cart is never read back from them. Texts that depend
 * on the language alone are set once at construction and again on a locale change, which also ends
 * in a redraw.
 */
#include "card_scanner_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/platform/keyboard_wedge_source.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/dart_format.h"
#include "features/clients_registry/models/card_scanner.h"
#include "features/clients_registry/services/card_range_source.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

constexpr int kWidth = 560;
constexpr int kViewHeight = 220;
// Compared with the dialog's own width, not the window's.
constexpr int kNarrow = 480;

QFrame* divider()
{
    auto* line = new QFrame;
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// Leaves codeSource empty, so the dialog falls back to the keyboard wedge. The locale is kept as a
// reference and must outlive every copy of the services.
CardScannerServices CardScannerServices::of(AppDatabase& db, LocaleProvider& locale)
{
    return {std::make_shared<DatabaseCardRangeSource>(db), locale};
}

CardScannerDialog::CardScannerDialog(CardScannerServices services, QString shopId, QString shopName, bool isReturnMode,
                                     QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_shopName(std::move(shopName))
{
    setUpFormDialog(this, QStringLiteral("card_scanner_dialog"));
    // Has to exist before applyTexts() runs at the end of the constructor, because that reads its
    // mode and, through refresh(), its cart.
    m_scanner = new CardScanner(m_services.reads, m_services.locale, std::move(shopId), isReturnMode, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    // Title bar: icon, title over the shop, the cart's badge.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(iconLabel(QStringLiteral("qr_code_scanner"), AppColors::registryAccent, 28));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = roleLabel("titleMedium", QStringLiteral("card_scanner_title"));
    m_subtitle = roleLabel("captionMuted", QStringLiteral("card_scanner_shop"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("card_scanner_badge"));
    m_badge->setProperty("role", QStringLiteral("countChip"));
    titleRow->addWidget(m_badge, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("card_scanner_tabs"));
    m_tabs->setProperty("role", QStringLiteral("deskTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // Both tabs start without text; applyTexts() names them by index. Their order is fixed: 0 is
    // the page tab and 1 the range tab, here, in applyTexts() and in the currentChanged handler.
    // That handler is connected later, so the scanner is not told about the starting tab.
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    column->addWidget(m_tabs);

    // Where a camera's picture would be: the reader here is the one that types.
    auto* view = new QFrame;
    view->setObjectName(QStringLiteral("card_scanner_view"));
    view->setProperty("role", QStringLiteral("scannerView"));
    view->setFixedHeight(kViewHeight);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(iconLabel(QStringLiteral("qr_code_scanner"), AppColors::onDarkMuted, 96), 0, Qt::AlignCenter);
    column->addWidget(view);

    m_status = roleLabel("scannerStatus", QStringLiteral("card_scanner_status"));
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);

    m_cartPanel = new QFrame;
    m_cartPanel->setObjectName(QStringLiteral("card_scanner_cart"));
    m_cartPanel->setProperty("role", QStringLiteral("scannerCart"));
    auto* cart = new QVBoxLayout(m_cartPanel);
    cart->setContentsMargins(14, 10, 14, 10);
    cart->setSpacing(4);
    m_cartHeading = roleLabel("titleSmall", QStringLiteral("card_scanner_cart_heading"));
    cart->addWidget(m_cartHeading);
    m_cartLines = new QVBoxLayout;
    m_cartLines->setSpacing(2);
    cart->addLayout(m_cartLines);
    m_totalDivider = divider();
    cart->addWidget(m_totalDivider);
    auto* totalRow = new QHBoxLayout;
    m_totalLabel = roleLabel("titleSmall", QStringLiteral("card_scanner_total_label"));
    m_totalValue = roleLabel("titleSmall", QStringLiteral("card_scanner_total"));
    m_totalValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    totalRow->addWidget(m_totalLabel);
    totalRow->addWidget(m_totalValue, 1);
    cart->addLayout(totalRow);
    column->addWidget(m_cartPanel);

    m_cancel = textButton(QStringLiteral("card_scanner_cancel"));
    m_clear = textButton(QStringLiteral("card_scanner_clear"));
    m_clear->setProperty("variant", QStringLiteral("scannerClear"));
    m_use = mainButton(QStringLiteral("card_scanner_use"));
    // Buttons in a QDialog are auto-default, so an Enter key, which readers that type often send
    // after a code, could otherwise press one of them.
    for (QPushButton* button : {m_cancel, m_clear, m_use})
        button->setAutoDefault(false);
    // Leaves 16 px of the window free. A 400 px window gives 384, under kNarrow, so the buttons
    // are stacked; a 496 px window gives 480, which still fits one row.
    const int width = parent ? std::min(kWidth, parent->window()->width() - 16) : kWidth;
    // A narrow window puts the main button under the others, its text whole.
    if (width < kNarrow) {
        column->addLayout(dialogButtonRow({m_cancel, m_clear}));
        column->addWidget(m_use);
    } else {
        column->addLayout(dialogButtonRow({m_cancel, m_clear, m_use}));
    }

    // A supplied factory must return an object, as it is used at once. Setting the parent
    // afterwards makes the dialog its owner even if the factory gave it none.
    m_source = m_services.codeSource ? m_services.codeSource(this) : new KeyboardWedgeSource(this);
    m_source->setParent(this);
    connect(m_source, &CodeSource::detected, m_scanner, [this](const QString& text, CodeSymbology symbology) {
        m_scanner->onDetected(text, symbology, m_source->repeatsDetections());
    });
    // Any index other than 1, including the -1 of an empty bar, counts as the page tab.
    connect(m_tabs, &QTabBar::currentChanged, m_scanner,
            [this](int index) { m_scanner->setTab(index == 1 ? CardScanner::Tab::range : CardScanner::Tab::page); });
    connect(m_scanner, &CardScanner::changed, this, &CardScannerDialog::refresh);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clear, &QPushButton::clicked, m_scanner, &CardScanner::clear);
    // Checks the cart again although refresh() disables the button when it is empty, so accepting
    // this way always means at least one card.
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (!m_scanner->cart().empty())
            accept();
    });
    connect(&m_services.locale, &LocaleProvider::changed, this, &CardScannerDialog::applyTexts);
    // Comes after all widgets are made, since refresh() touches most of them.
    applyTexts();
    setFixedWidth(width);
    // Keeps the starting focus off the buttons, where a typed space would press one.
    m_tabs->setFocus();
}

CardScannerDialog::~CardScannerDialog() = default;

std::vector<ScannedCartItem> CardScannerDialog::cart() const { return m_scanner->cart(); }

// Texts holding counts or sums are left to the refresh() at the end, so a language change renews
// them too and leaves the cart as it is.
void CardScannerDialog::applyTexts()
{
    const AppStrings s = AppStrings::of(m_services.locale);
    setLayoutDirection(m_services.locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.crdScanTitle());
    m_title->setText(s.crdScanTitle());
    m_subtitle->setText(m_scanner->isReturnMode() ? s.crdScanReturningFrom(m_shopName) : m_shopName);
    m_tabs->setTabText(0, s.crdScanTabPage());
    m_tabs->setTabText(1, s.crdScanTabRange());
    m_cartHeading->setText(s.crdScanCart());
    m_totalLabel->setText(s.total());
    m_cancel->setText(s.cancel());
    m_clear->setText(s.crdClear());
    refresh();
}

void CardScannerDialog::refresh()
{
    const AppStrings s = AppStrings::of(m_services.locale);
    const CardScanner& scanner = *m_scanner;
    const int count = int(scanner.cart().size());
    m_badge->setText(s.crdScanCardsCount(count));
    m_badge->setVisible(count > 0);

    m_status->setText(scanner.statusLine());
    // The pending first card shows in the colour of the last outcome.
    if (m_status->property("error").toBool() != scanner.statusIsError()) {
        // Style sheets look at a dynamic property only when a widget is polished, hence the
        // unpolish and polish. Before the first error the property is unset and reads as false, so
        // a normal status costs no restyling.
        m_status->setProperty("error", scanner.statusIsError());
        m_status->style()->unpolish(m_status);
        m_status->style()->polish(m_status);
    }

    m_cartPanel->setVisible(count > 0);
    // Taking an item out of the layout leaves its widget a child of the panel, so both are
    // deleted; otherwise old rows would stay on screen.
    while (QLayoutItem* item = m_cartLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CardScanner::SummaryLine& line : scanner.cartSummary()) {
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = roleLabel("bodyMedium");
        name->setText(line.profileName);
        auto* figures = roleLabel("bodyMedium");
        // Lines show rounded sums while the total keeps two decimals: two lines of 10.4 read 10
        // each above a total of 20.80.
        figures->setText(s.crdScanCardsPrice(line.count, QString::number(DartFormat::round(line.sum))));
        figures->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(name);
        row->addWidget(figures, 1);
        m_cartLines->addWidget(rowWidget);
        // A layout shows widgets added to a visible parent only later, from the event loop.
        // Without this call the new rows would still be hidden, and not counted, when adjustSize()
        // runs below.
        rowWidget->show();
    }
    // Returns show card counts and line sums but no total.
    const bool sale = !scanner.isReturnMode();
    m_totalDivider->setVisible(sale);
    m_totalLabel->setVisible(sale);
    m_totalValue->setVisible(sale);
    m_totalValue->setText(DartFormat::toStringAsFixed(scanner.cartTotal(), 2));

    m_clear->setVisible(count > 0);
    m_use->setText(s.crdScanUseCards(count));
    m_use->setEnabled(count > 0);
    // Lets the height follow the cart as rows come and go; the width is fixed. The first refresh
    // runs inside the constructor, before the dialog is visible, and skips this.
    if (isVisible())
        adjustSize();
}

QCoro::Task<std::optional<std::vector<ScannedCartItem>>> showCardScannerDialog(QWidget* parent,
                                                                               CardScannerServices services,
                                                                               QString shopId,
                                                                               QString shopName,
                                                                               bool isReturnMode)
{
    auto* dialog = new CardScannerDialog(std::move(services), std::move(shopId), std::move(shopName), isReturnMode, parent);
    co_return co_await showDialog<std::vector<ScannedCartItem>, CardScannerDialog>(
        dialog, [](CardScannerDialog& d, int result) -> std::optional<std::vector<ScannedCartItem>> {
            // Cancel and closing the window both end here, so a cart that was scanned but not
            // confirmed is dropped.
            if (result != QDialog::Accepted)
                return std::nullopt;
            // The cart is copied out while the dialog still exists, so the result does not depend
            // on its lifetime.
            return d.cart();
        });
}

}  // namespace kiv
