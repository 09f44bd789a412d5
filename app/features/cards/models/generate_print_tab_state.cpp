/*
 * Holds the state of a card-printing tab and carries out its production runs. Loads and designer
 * changes both go through replaceSettings(), which raises the revision and emits the signals; a
 * designer change also starts a single-shot timer that writes the layout later. Choosing a
 * template or destroying the object writes a waiting change first. generate() is a coroutine that
 * builds the parameters, creates a run owned by this object, awaits the runner and reports through
 * notice(), testing a weak pointer after its waits. The static functions at the end turn results
 * into messages without using an instance.
 */
#include "generate_print_tab_state.h"

#include "core/config/preferences.h"
#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/platform/url_opener.h"
#include "core/preview/device_capabilities.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/card_print_settings_store.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/production_run.h"
#include "features/cards/utils/card_push_texts.h"
#include "features/cards/utils/generate_run_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <limits>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("GeneratePrintTab");

}  // namespace

GeneratePrintTabState::GeneratePrintTabState(VoucherProvider& vouchers, LocaleProvider& locale, Services services,
                                             QObject* parent)
    : QObject(parent), m_vouchers(vouchers), m_locale(locale), m_services(std::move(services))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveSettings(); });
    connect(&m_vouchers, &VoucherProvider::changed, this, &GeneratePrintTabState::refreshTemplates);

    // Start: the first blueprint, with the layout of all cards and no background.
    m_templates = m_vouchers.cardTemplates();
    if (!m_templates.empty())
        m_selected = m_templates.front();
    // The load and the refresh emit signals while nothing outside can be connected yet, so a view
    // has to read the getters once after construction.
    loadSettings(std::nullopt);
    refreshTemplates();
}

GeneratePrintTabState::~GeneratePrintTabState()
{
    // Must happen in the body, while the members that saveSettings() reads still exist. The
    // preference store and the locale are held by reference and so have to outlive this object.
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        saveSettings();
    }
}

// ---- state ----

bool GeneratePrintTabState::canGenerate() const
{
    // An unset permission check counts as a refusal, and testing it before the call keeps it from
    // being called while unset.
    return m_selected.has_value() && DeviceCapabilities::isPcPlatform() && m_services.may &&
           m_services.may(SystemPermission::canGenerateVouchers);
}

A4PreviewInputs GeneratePrintTabState::previewInputs() const
{
    A4PreviewInputs in;
    // With nothing selected a default CardTemplate stands in, so the preview gets inputs in that
    // case too.
    in.cardTemplate = m_selected.value_or(CardTemplate{});
    in.options = m_options;
    in.pins = m_samplePins;
    in.settings = m_settings;
    in.hotspotDns = m_hotspot;
    return in;
}

ProductionRequest GeneratePrintTabState::runRequest(int quantity) const
{
    // The request is a copy of the current state, so edits made in the tab during a run do not
    // reach it. The cards-per-page value travels as the typed text and is not checked here.
    ProductionRequest request;
    request.cardTemplate = m_selected.value_or(CardTemplate{});
    request.count = quantity;
    request.cardsPerPageText = m_cardsPerPage;
    request.offline = m_offline;
    request.options = m_options;
    request.settings = m_settings;
    request.languageCode = m_locale.languageCode();
    return request;
}

void GeneratePrintTabState::setQuantityText(const QString& text)
{
    // Returning on equal text ends the loop when a view answers changed() by writing the same text
    // back.
    if (text == m_quantity)
        return;
    m_quantity = text;
    emit changed();
}

void GeneratePrintTabState::setCardsPerPageText(const QString& text)
{
    if (text == m_cardsPerPage)
        return;
    m_cardsPerPage = text;
    emit changed();
}

void GeneratePrintTabState::setSamplePins(QStringList pins)
{
    m_samplePins = std::move(pins);
    emit designChanged();
}

void GeneratePrintTabState::refreshTemplates()
{
    m_templates = m_vouchers.cardTemplates();
    if (m_templates.empty()) {
        m_selected.reset();
    } else {
        // m_selected is a copy and not a pointer into the list, so it can still be compared after
        // the list was replaced. Matching by id picks up a template's edited contents; with no
        // selection or a vanished id, the first template is taken.
        auto same = std::find_if(m_templates.begin(), m_templates.end(),
                                 [&](const CardTemplate& t) { return m_selected && t.id == m_selected->id; });
        m_selected = same != m_templates.end() ? *same : m_templates.front();
    }
    emit templatesChanged();
    emit changed();
    emit designChanged();
}

// ---- controls ----

void GeneratePrintTabState::chooseTemplate(const QString& templateId)
{
    auto chosen = std::find_if(m_templates.begin(), m_templates.end(), [&](const CardTemplate& t) { return t.id == templateId; });
    if (chosen == m_templates.end())
        return;
    // The waiting change belongs to the blueprint selected until now.
    if (m_saveTimer.isActive()) {
        // Stopping matters as much as saving: a timer left running would fire after the load below
        // and write the newly loaded layout under the global prefix.
        m_saveTimer.stop();
        saveSettings();
    }
    // Copied before refreshTemplates() refills m_templates, which would leave `chosen` dangling.
    m_selected = *chosen;
    loadSettings(templateId);
    refreshTemplates();
}

void GeneratePrintTabState::takeDesignerChange(const CardSettings& settings)
{
    // Set before replaceSettings() emits, so listeners see the text and the layout change
    // together. The cast widens the product before it is computed: 5 columns by 10 rows give "50",
    // and large counts do not overflow an int.
    m_cardsPerPage = settings.autoLayout ? kAutoCardsPerPage : QString::number(qint64(settings.gridCols) * settings.gridRows);
    replaceSettings(settings);
    // start() on a running timer begins the delay again: changes at 0, 100 and 200 ms lead to one
    // write at 500 ms.
    m_saveTimer.start();
}

void GeneratePrintTabState::toggleSelectAll(bool on) { setPrintOptions(CardPrintOptions::every(on)); }

void GeneratePrintTabState::setPrintOptions(const CardPrintOptions& options)
{
    m_options = options;
    emit changed();
    emit designChanged();
}

void GeneratePrintTabState::setOffline(bool offline)
{
    m_offline = offline;
    emit changed();
}

void GeneratePrintTabState::setPreviewMode(const QString& mode)
{
    // Any text other than "a4" falls back to "card", so the member holds one of these two values.
    m_previewMode = mode == QLatin1String("a4") ? QStringLiteral("a4") : QStringLiteral("card");
    emit changed();
}

void GeneratePrintTabState::setMobilePane(int pane)
{
    m_mobilePane = pane == 1 ? 1 : 0;
    emit changed();
}

// ---- the print layout ----

void GeneratePrintTabState::loadSettings(const std::optional<QString>& templateKey)
{
    CardSettings loaded = CardPrintSettingsStore::load(m_services.preferences, templateKey);
    // Updated before replaceSettings(), whose signals may make a listener call previewInputs(),
    // which carries this address. Without a builder the default host is used.
    m_hotspot = m_services.builder ? m_services.builder->hotspotHost() : ProductionEngineService::kDefaultHotspotHost;
    replaceSettings(std::move(loaded));
}

void GeneratePrintTabState::replaceSettings(CardSettings settings)
{
    // The layout and its revision both change before the first signal, so no handler sees a new
    // layout with an old number.
    m_settings = std::move(settings);
    ++m_revision;
    emit changed();
    emit designChanged();
    emit settingsChanged(m_settings, m_revision);
}

bool GeneratePrintTabState::saveToPrefix(const QString& prefix)
{
    // A std::exception becomes false here because saves also run from the timer's slot and from
    // the destructor, where an escaping exception would end the program.
    try {
        CardPrintSettingsStore::saveToPrefix(m_services.preferences, prefix, m_settings);
        return true;
    } catch (const std::exception& e) {
        reportSaveFailure(e);
        return false;
    }
}

bool GeneratePrintTabState::saveCardBackground()
{
    // Nothing to write counts as success, so saveSettings() without a selection answers for the
    // global write alone.
    if (!m_selected)
        return true;
    try {
        CardPrintSettingsStore::saveCardBackground(m_services.preferences, m_selected->id, m_settings.globalBgPath);
        return true;
    } catch (const std::exception& e) {
        reportSaveFailure(e);
        return false;
    }
}

bool GeneratePrintTabState::saveSettings()
{
    // The background is not tried once the layout write has failed, so one failing save gives one
    // message.
    return saveToPrefix(CardPrintSettingsStore::kGlobalPrefix) && saveCardBackground();
}

void GeneratePrintTabState::saveDesignForAll()
{
    // A waiting timer is left running, as its save also writes the background kept per template.
    if (saveToPrefix(CardPrintSettingsStore::kGlobalPrefix))
        emit notice({GenerateNotice::Kind::success, AppStrings::of(m_locale).cgSavedAll(), kSavedMessageTime,
                     QStringLiteral("check_circle")});
}

void GeneratePrintTabState::saveDesignForCard()
{
    if (!m_selected)
        return;
    // The success message needs both writes; a failed one has already been reported by its helper.
    if (saveToPrefix(CardPrintSettingsStore::templatePrefix(m_selected->id)) && saveCardBackground())
        emit notice({GenerateNotice::Kind::success, AppStrings::of(m_locale).cgSavedOne(m_selected->cardName),
                     kSavedMessageTime, QStringLiteral("check_circle")});
}

void GeneratePrintTabState::reportSaveFailure(const std::exception& error)
{
    const QString reason = QString::fromUtf8(error.what());
    logLine(kTag, QStringLiteral("print layout not saved: ") + reason);
    emit notice({GenerateNotice::Kind::error, AppStrings::of(m_locale).rnetRcSaveFailed(reason), std::nullopt,
                 QStringLiteral("error")});
}

// ---- the production run ----

qint64 GeneratePrintTabState::quantity() const { return GenerateRunLayout::parseWhole(m_quantity); }

bool GeneratePrintTabState::mayRun() const
{
    // The button is disabled in these cases; a run started another way stops here too.
    return canGenerate() && quantity() > 0;
}

void GeneratePrintTabState::setGenerating(bool on)
{
    m_generating = on;
    emit changed();
    emit generatingChanged(on);
}

QCoro::Task<void> GeneratePrintTabState::generate()
{
    // m_generating also turns away a second call made while the first is suspended at a co_await.
    if (!mayRun() || m_generating || !m_services.run || !m_services.builder)
        co_return;
    // The quantity is 64-bit and is capped before the cast: 3000000000 becomes 2147483647 instead
    // of wrapping.
    const int count = int(std::min<qint64>(quantity(), std::numeric_limits<int>::max()));
    QPointer<GeneratePrintTabState> self = this;
    setGenerating(true);
    // The runner, the builder and the request are kept in the coroutine's frame, because this
    // object and its members may be gone while a wait is pending.
    const RunProduction run = m_services.run;
    const std::shared_ptr<const ProductionRunBuilder> builder = m_services.builder;
    const ProductionRequest request = runRequest(count);
    std::optional<QString> failure;
    std::vector<Voucher> cards;
    // The run is the state's: its push result, which comes after the run returned, is told
    // only while the tab is there.
    QPointer<ProductionRun> production;
    try {
        ProductionRunParams params = co_await builder->build(request);
        // If the tab went away during the build, no member may be touched and `this` can no longer
        // be the run's parent.
        if (!self)
            co_return;
        production = new ProductionRun(std::move(params), this);
        // Connected before the run starts, so an early push result is not missed. The run is still
        // emitting when the lambda executes, hence deleteLater() and not delete.
        connect(production, &ProductionRun::pushFinished, this, [this, production](const PushReport& report) {
            emit notice(pushResultNotice(AppStrings::of(m_locale), report));
            if (production)
                production->deleteLater();
        });
        cards = co_await run(*production);
    } catch (const std::exception& e) {
        // The failure is only stored here, since it may arrive after this object was destroyed; it
        // is told below, once that has been ruled out.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    // Read after the waits, so the message follows a language change made during the run.
    const AppStrings s = AppStrings::of(m_locale);
    if (failure) {
        // A failed run is released here; a successful one stays for its push result, whose handler
        // releases it.
        if (production)
            production->deleteLater();
        emit notice({GenerateNotice::Kind::error, s.cgGenError(*failure), std::nullopt, QStringLiteral("error")});
    } else {
        QStringList pins;
        pins.reserve(qsizetype(cards.size()));
        for (const Voucher& v : cards)
            pins << v.password;
        setSamplePins(std::move(pins));
        // The push handler may already have released the run, hence the null test; the message
        // then goes without its folder.
        emit notice(savedNotice(s, count, production ? production->sheetFiles() : QStringList(), m_services.urlOpener));
    }
    // Failures get here too, because the exceptions were caught above. The early returns skip it
    // only when the object is gone.
    setGenerating(false);
}

// ---- the messages ----

GenerateNotice GeneratePrintTabState::savedNotice(const AppStrings& s, int quantity, const QStringList& files, UrlOpener& urls)
{
    if (files.isEmpty())
        return {GenerateNotice::Kind::success, s.cgGenOk(quantity), std::nullopt, QStringLiteral("check_circle")};
    // Taken from the first file alone, so the files of a run have to share one folder for the
    // message to be right.
    const QString folder = QFileInfo(files.front()).absolutePath();
    const QString shown = displayedFolder(folder);
    GenerateNotice message{GenerateNotice::Kind::success,
                           files.size() == 1 ? s.cgGenOkSaved(quantity, shown) : s.cgGenOkSavedParts(quantity, files.size(), shown),
                           kSavedFolderTime, QStringLiteral("check_circle")};
    // The action opens `folder`, the real path; `shown` may begin with "~", which a file URL does
    // not resolve.
    message.actionText = s.cgOpenFolder();
    // The opener is the process's: the button works after the tab has gone.
    message.action = [folder, &urls] {
        if (!urls.open(QUrl::fromLocalFile(folder)))
            logLine(kTag, QStringLiteral("no handler opened the cards folder ") + folder);
    };
    return message;
}

QString GeneratePrintTabState::displayedFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    QString shown = folder;
    // With the home /home/me, /home/me/cards becomes ~/cards, while /home/me2 stays whole because
    // a slash must follow the home path.
    if (!home.isEmpty() && home != QStringLiteral("/") && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        shown = QStringLiteral("~") + folder.mid(home.size());
    return QDir::toNativeSeparators(shown);
}

GenerateNotice GeneratePrintTabState::pushResultNotice(const AppStrings& s, const PushReport& report)
{
    // Only `failure` decides: a report without one counts as pushed, whatever its numbers are.
    if (!report.failure)
        return {GenerateNotice::Kind::pushed, s.cgPushedOk(report.onRouter), kPushMessageTime, QStringLiteral("check_circle")};
    // The cards the router confirmed, and those that wait for it.
    const QString counts = s.cgPartialSync(CardPushTexts::count(report.onRouter), CardPushTexts::count(report.total),
                                           CardPushTexts::count(report.pending()));
    return {GenerateNotice::Kind::pushFailed, s.cgPushFailed(*report.failure) + QLatin1Char('\n') + counts, kPushMessageTime,
            QStringLiteral("warning")};
}

}  // namespace kiv
