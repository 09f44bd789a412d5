/*
 * Joins the canvas, the settings column and the code warning around one copy of the card settings.
 * Edits leave m_settings alone: each one goes into a copy sent out through changed, and the panel
 * takes on new settings only when setSettings is called. Layout edits differ in that the canvas's
 * elements change first and saveLayout then writes them to JSON. The warning depends on settings
 * and inputs together, so it is refreshed when either arrives.
 */
#include "card_preview_panel.h"

#include "card_designer_canvas.h"
#include "card_designer_settings_column.h"
#include "code_warning_note.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/platform/file_picker.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

CardPreviewPanel::CardPreviewPanel(LocaleProvider& locale, std::shared_ptr<FilePicker> filePicker, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_filePicker(std::move(filePicker))
{
    setObjectName(QStringLiteral("cardPreviewPanel"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kColumnGap);

    auto* main = new QVBoxLayout;
    main->setSpacing(12);
    m_header = new QBoxLayout(QBoxLayout::LeftToRight);
    QBoxLayout* header = m_header;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cgEditorTitle"));
    m_title->setProperty("role", QStringLiteral("titleMedium"));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("cgEditorHint"));
    m_hint->setProperty("role", QStringLiteral("labelMedium"));
    m_hint->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_hint);
    header->addLayout(titles, 1);

    m_uploadBg = new QPushButton(this);
    m_uploadBg->setObjectName(QStringLiteral("cgUploadBg"));
    m_uploadBg->setProperty("variant", QStringLiteral("designerCompact"));
    m_uploadBg->setIcon(MaterialIcons::icon(QStringLiteral("image"), AppColors::onAccent));
    // pickBackground is a coroutine that waits for the file dialog; detach lets the click handler
    // return while it is still running.
    connect(m_uploadBg, &QPushButton::clicked, this, [this] { detach(pickBackground()); });
    m_clearBg = new QPushButton(this);
    m_clearBg->setObjectName(QStringLiteral("cgClearBg"));
    m_clearBg->setProperty("variant", QStringLiteral("designerDanger"));
    connect(m_clearBg, &QPushButton::clicked, this, [this] {
        // Only the copy loses its path, so this button stays visible until setSettings brings
        // settings without a background.
        CardSettings next = m_settings;
        next.globalBgPath.reset();
        Q_EMIT changed(next);
    });
    header->addWidget(m_uploadBg, 0, Qt::AlignTop);
    header->addWidget(m_clearBg, 0, Qt::AlignTop);
    main->addLayout(header);

    m_codeWarning = new CodeWarningNote(locale, this);
    main->addWidget(m_codeWarning);

    m_canvas = new CardDesignerCanvas(this);
    main->addWidget(m_canvas, 1);
    row->addLayout(main, 1);

    m_column = new CardDesignerSettingsColumn(locale, this);
    row->addWidget(m_column);

    connect(m_canvas, &CardDesignerCanvas::dragFinished, this, &CardPreviewPanel::saveLayout);
    connect(m_column, &CardDesignerSettingsColumn::changed, this, &CardPreviewPanel::changed);
    connect(m_column, &CardDesignerSettingsColumn::colorChosen, this, &CardPreviewPanel::setElementColor);
    connect(m_column, &CardDesignerSettingsColumn::saveAllRequested, this, &CardPreviewPanel::saveAllRequested);
    connect(m_column, &CardDesignerSettingsColumn::saveOneRequested, this, &CardPreviewPanel::saveOneRequested);
    connect(&m_locale, &LocaleProvider::changed, this, &CardPreviewPanel::applyTexts);

    // First fill from the default settings. m_hasRevision is not set here, so the first
    // setSettings call is applied whatever its revision number.
    applyTexts();
    m_canvas->setSettings(m_settings);
    m_canvas->setElements(CardDesignLayout::parse(m_settings.layoutJson));
    m_column->setSettings(m_settings, m_canvas->elements());
    showBackgroundState();
}

// Stacks the buttons under the titles, or puts them beside them. In the stacked form the leading
// alignment keeps each button at its own width, where it would otherwise stretch across the panel.
void CardPreviewPanel::setCompactHeader(bool compact)
{
    m_header->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const Qt::Alignment buttons = compact ? Qt::AlignLeading | Qt::AlignTop : Qt::AlignTop;
    m_header->setAlignment(m_uploadBg, buttons);
    m_header->setAlignment(m_clearBg, buttons);
}

// The layout's direction is the only record of the mode, so there is no separate flag to keep in
// step.
bool CardPreviewPanel::isCompactHeader() const { return m_header->direction() == QBoxLayout::TopToBottom; }

const CardDesignLayout& CardPreviewPanel::elements() const
{
    return m_canvas->elements();
}

void CardPreviewPanel::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_title->setText(s.cgEditorTitle());
    m_hint->setText(s.cgEditorHint());
    m_uploadBg->setText(s.cgUploadBg());
    m_clearBg->setText(s.cgClearBg());
}

void CardPreviewPanel::setInputs(const CardDesignerInputs& inputs)
{
    m_inputs = inputs;
    m_canvas->setInputs(inputs);
    m_column->setLoginAddress(CardCodeWarnings::loginAddress(inputs.hotspotDns));
    checkCodes();
}

void CardPreviewPanel::checkCodes()
{
    m_codeWarning->setSheet({m_inputs.cardTemplate, m_settings, m_inputs.showQr, m_inputs.showBarcode,
                             m_inputs.hotspotDns, m_inputs.samplePins});
}

void CardPreviewPanel::setSettings(const CardSettings& settings, std::uint64_t revision)
{
    // Settings that come again under the current revision are skipped, which spares the canvas a
    // rebuild of its elements. The test is for equality, not order: after revision 5, revision 3
    // is applied.
    if (m_hasRevision && revision == m_revision)
        return;
    m_hasRevision = true;
    m_revision = revision;
    m_settings = settings;
    m_canvas->setSettings(settings);
    // Replaces the canvas's elements with those in the JSON, so a layout change not yet part of
    // these settings is lost. The column comes after because it is given the canvas's parsed
    // elements.
    m_canvas->setElements(CardDesignLayout::parse(settings.layoutJson));
    m_column->setSettings(settings, m_canvas->elements());
    showBackgroundState();
    checkCodes();
}

void CardPreviewPanel::showBackgroundState()
{
    m_clearBg->setVisible(m_settings.globalBgPath.has_value());
}

void CardPreviewPanel::saveLayout()
{
    // Starts from the current settings so that only the layout differs. Both a finished drag and a
    // colour change end here.
    CardSettings next = m_settings;
    next.layoutJson = m_canvas->elements().toJsonText();
    Q_EMIT changed(next);
}

void CardPreviewPanel::setElementColor(const QString& key, std::uint32_t argb)
{
    const std::optional<LayoutField> field = m_canvas->elements().field(key);
    // A key the layout doesn't hold is ignored, and nothing is reported.
    if (!field)
        return;
    // This edits the canvas's elements in place, past its setters, so the repaint is requested by
    // hand. It must come before saveLayout, which reads the same elements back.
    m_canvas->elements().update(key, field->copyWith(std::nullopt, std::nullopt, argb));
    m_canvas->update();
    m_column->setElements(m_canvas->elements());
    saveLayout();
}

QCoro::Task<void> CardPreviewPanel::pickBackground()
{
    // The coroutine holds its own share of the picker, so the picker outlives the wait even if the
    // panel is destroyed meanwhile.
    std::shared_ptr<FilePicker> picker = m_filePicker;
    if (!picker)
        co_return;
    QPointer<CardPreviewPanel> self = this;
    const std::optional<QString> path =
        co_await picker->pickFile({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")});
    // The panel may be gone by now, so self is tested before any member is touched. No path or an
    // empty one leaves the background as it was.
    if (!self || !path || path->isEmpty())
        co_return;
    // Copied after the wait, not before, so settings that arrived while the dialog was open are
    // kept and only the background path changes.
    CardSettings next = m_settings;
    next.globalBgPath = *path;
    Q_EMIT changed(next);
}

}  // namespace kiv
