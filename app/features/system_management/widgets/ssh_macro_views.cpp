/*
 * Builds the SSH console's macro buttons and sends a macro's command out through the run signal.
 * Both views create one button per entry of SshConsoleRules::macros() with macroButton() and keep
 * them in the same order, so a position in m_buttons is also the index of the macro, its icon and
 * its colour. setConnected() stores the flag that each click checks and has paintButton() restyle
 * every button; the constructors call it last to give the buttons their first look. The sidebar
 * also cuts its labels to fit whenever it is resized.
 */
#include "ssh_macro_views.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/system_management/utils/ssh_console_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

// Matched to the macros by position, as the theme's colours are: a new macro needs an entry at the
// same place in both, or the lookup in macroButton() runs past the end.
const QStringList kIcons{QStringLiteral("memory"), QStringLiteral("route"),  QStringLiteral("group"),
                         QStringLiteral("network_ping"), QStringLiteral("cable"), QStringLiteral("shield"),
                         QStringLiteral("list"), QStringLiteral("restart_alt")};

// Gives the colour as #AARRGGBB, which style sheets read with the alpha first: 0.35 becomes 59 in
// hex, so the name starts with #59. The colour is taken by value and the caller's stays as it was.
QString macroViewsTint(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour.name(QColor::HexArgb);
}

// One macro's button; its look follows the connected flag.
QPushButton* macroButton(int i, bool chip)
{
    // The index must lie within macros(); both views take it from a loop over that list.
    const SshConsoleRules::Macro& macro = SshConsoleRules::macros()[std::size_t(i)];
    auto* b = new QPushButton(macro.label);
    b->setObjectName(QStringLiteral("ssh_macro_%1").arg(i));
    b->setToolTip(macro.command);
    // The click handlers read the command from this property, so they need neither the index nor
    // the label, which the sidebar may have cut.
    b->setProperty("command", macro.command);
    b->setIcon(MaterialIcons::icon(kIcons[i], AppColors::sshMacroColours[std::size_t(i)]));
    b->setIconSize({18, 18});
    b->setCursor(Qt::PointingHandCursor);
    // A chip fills the strip exactly: 52 high less margins of 8 above and below leaves 36. In the
    // sidebar 36 is only the least height.
    if (chip)
        b->setFixedHeight(36);
    else
        b->setMinimumHeight(36);
    return b;
}

void paintButton(QPushButton* b, int i, bool connected, bool chip)
{
    const QColor colour = AppColors::sshMacroColours[std::size_t(i)];
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                                    " padding: 4px 12px; text-align: %5; }"
                                    "QPushButton:focus { border-color: %6; }")
                         .arg(macroViewsTint(colour, connected ? 0.18 : 0.08),
                              (connected ? AppColors::onAccent : AppColors::onSurfaceSubtle).name(), macroViewsTint(colour, 0.35),
                              QString::number(chip ? 18 : 8), chip ? QStringLiteral("center") : QStringLiteral("left"),
                              AppColors::primary.name()));
}

}  // namespace

MacroStrip::MacroStrip(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ssh_macro_strip"));
    setFixedHeight(52);
    setFrameShape(QFrame::NoFrame);
    // The row scrolls by wheel, touch and Tab; a bar would take half the strip.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the strip's width when the chips need less, and keeps it at its minimum
    // width, and so scrollable, when they need more.
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea, #ssh_macro_strip_row { background: %1; }")
                      .arg(AppColors::terminalBackground.name()));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ssh_macro_strip_row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    for (int i = 0; i < int(SshConsoleRules::macros().size()); ++i) {
        QPushButton* b = macroButton(i, true);
        // The flag is checked at the press and the buttons are never disabled, so they keep their
        // tooltip and can still take focus without a connection.
        connect(b, &QPushButton::clicked, this, [this, b] {
            if (m_connected)
                emit run(b->property("command").toString());
        });
        layout->addWidget(b);
        m_buttons.push_back(b);
    }
    layout->addStretch();
    // Comes after the layout is filled, as QScrollArea requires for its content to show; the
    // scroll area owns the row from here on.
    setWidget(row);
    // Must follow the loop, since it styles the buttons collected there.
    setConnected(false);
}

void MacroStrip::setConnected(bool connected)
{
    m_connected = connected;
    for (int i = 0; i < int(m_buttons.size()); ++i)
        paintButton(m_buttons[std::size_t(i)], i, connected, true);
}

MacroSidebar::MacroSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ssh_macro_sidebar"));
    setFixedWidth(210);
    // A subclass of QWidget does not paint a style sheet's background and borders by itself; this
    // attribute makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ssh_macro_sidebar { background: %1; border-left: 1px solid %2; border-right: 1px solid %2; }"
                                 "QLabel { color: %3; font-weight: 700; }")
                      .arg(AppColors::terminalBackground.name(), AppColors::terminalOutline.name(),
                           AppColors::terminalText.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    auto* bolt = new QLabel;
    bolt->setPixmap(MaterialIcons::icon(QStringLiteral("bolt"), AppColors::warning).pixmap(18, 18));
    heading->addWidget(bolt);
    auto* title = new QLabel(QStringLiteral("Macros"));
    title->setObjectName(QStringLiteral("ssh_macro_sidebar_title"));
    heading->addWidget(title, 1);
    // The labels were made without a parent; joining the column's layout gives them this widget as
    // parent.
    column->addLayout(heading);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::terminalOutline.name()));
    column->addWidget(divider);
    for (int i = 0; i < int(SshConsoleRules::macros().size()); ++i) {
        QPushButton* b = macroButton(i, false);
        connect(b, &QPushButton::clicked, this, [this, b] {
            if (m_connected)
                emit run(b->property("command").toString());
        });
        column->addWidget(b);
        m_buttons.push_back(b);
    }
    column->addStretch();
    setConnected(false);
}

void MacroSidebar::setConnected(bool connected)
{
    m_connected = connected;
    for (int i = 0; i < int(m_buttons.size()); ++i)
        paintButton(m_buttons[std::size_t(i)], i, connected, false);
}

void MacroSidebar::resizeEvent(QResizeEvent* event)
{
    // By this time the layout has given the buttons their new width, which elide() measures.
    QWidget::resizeEvent(event);
    elide();
}

// Labels too long for the column end in an ellipsis.
void MacroSidebar::elide()
{
    // Always starts from the full label in macros(), not from the button's text, so a label cut
    // earlier comes back whole when there is room.
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        QPushButton* b = m_buttons[std::size_t(i)];
        // A button 190 px wide with its 18 px icon leaves 190 - 18 - 36 = 136 for the text; the
        // floor of 20 below covers buttons that are still very narrow.
        const int room = b->width() - b->iconSize().width() - 36;
        b->setText(b->fontMetrics().elidedText(SshConsoleRules::macros()[std::size_t(i)].label, Qt::ElideRight,
                                               std::max(room, 20)));
    }
}

}  // namespace kiv
