#pragma once
// What the cards hub's Generate & Print tab holds, without its widgets: the blueprint chosen,
// the quantity and cards-per-page texts, the print options and the Online/Offline choice, the
// print layout with its revision, the panes shown, the last run's PINs, and the run itself.
//
// The print layout is read from the preference store at the start (the set of all cards, no
// background) and whenever another blueprint is chosen (its own set when it has one); every
// designer change is written under "pdf_" 300 ms after the last one, and a change still waiting
// when the state goes away is written then, not dropped. A run asks the builder for its
// parameters and the hub's runner for the run; the state owns the run, so the push result that
// comes after the run returned reaches it only while the tab is there. What the tab should say
// comes as notices; the view shows them.

#include "core/domain/cards/card_print_options.h"
#include "core/domain/cards/card_settings.h"
#include "core/domain/cards/card_template.h"
#include "core/domain/accounts/permission_check.h"
#include "core/domain/cards/voucher.h"
#include "features/cards/services/production_request.h"
#include "features/cards/services/production_run_builder.h"
#include "features/cards/services/push_report.h"
#include "features/cards/utils/a4_preview_geometry.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiv {

class AppStrings;
class LocaleProvider;
class Preferences;
class ProductionRun;
class UrlOpener;
class VoucherProvider;

// One message of the tab: its text and what it is about (the view gives it its colour), how
// long it stays (the usual time when none), its icon, and a button with its action.
struct GenerateNotice {
    enum class Kind { success, error, pushed, pushFailed };
    Kind kind = Kind::success;
    QString text;
    std::optional<std::chrono::milliseconds> duration;
    QString icon;
    QString actionText{};
    std::function<void()> action{};
};

class GeneratePrintTabState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 300;
    static inline const QString kDefaultQuantity = QStringLiteral("100");
    static inline const QString kAutoCardsPerPage = QStringLiteral("51");
    static constexpr std::chrono::milliseconds kSavedMessageTime{2000};
    static constexpr std::chrono::milliseconds kPushMessageTime{8000};
    // Long enough to reach its "Open folder" button.
    static constexpr std::chrono::milliseconds kSavedFolderTime{10000};

    // The hub's engine, made at the first run; the run stays the caller's.
    using RunProduction = std::function<QCoro::Task<std::vector<Voucher>>(ProductionRun&)>;

    struct Services {
        Preferences& preferences;
        // The run's parameters; shared, as a run may outlive the tab.
        std::shared_ptr<const ProductionRunBuilder> builder;
        RunProduction run;
        PermissionCheck may;
        UrlOpener& urlOpener;
    };

    GeneratePrintTabState(VoucherProvider& vouchers, LocaleProvider& locale, Services services, QObject* parent = nullptr);
    // Writes a layout change that is still waiting for its delay.
    ~GeneratePrintTabState() override;

    // ---- what the view reads ----
    const std::vector<CardTemplate>& templates() const { return m_templates; }
    const std::optional<CardTemplate>& selectedTemplate() const { return m_selected; }
    const CardSettings& cardSettings() const { return m_settings; }
    // Grows whenever the layout is replaced (a load or a designer change).
    quint64 settingsRevision() const { return m_revision; }
    const CardPrintOptions& printOptions() const { return m_options; }
    bool isOffline() const { return m_offline; }
    const QString& quantityText() const { return m_quantity; }
    const QString& cardsPerPageText() const { return m_cardsPerPage; }
    const QString& hotspotAddress() const { return m_hotspot; }
    const QStringList& samplePins() const { return m_samplePins; }
    bool isSavePending() const { return m_saveTimer.isActive(); }
    bool isGenerating() const { return m_generating; }
    QString previewMode() const { return m_previewMode; }
    // The pane shown on narrow widths: 0 setup, 1 preview.
    int mobilePane() const { return m_mobilePane; }
    // Whether the button may start a run: a blueprint selected, outside device preview, and a
    // user who may generate cards.
    bool canGenerate() const;
    // The sheet preview's inputs now.
    A4PreviewInputs previewInputs() const;
    // What a run of `quantity` cards asks for now.
    ProductionRequest runRequest(int quantity) const;

    // ---- what the controls do ----
    void setQuantityText(const QString& text);
    void setCardsPerPageText(const QString& text);
    void setSamplePins(QStringList pins);
    // The blueprint list's choice: a waiting change is written first (with the background of
    // the blueprint selected until now), then the chosen blueprint's layout is loaded.
    void chooseTemplate(const QString& templateId);
    // A new layout from the designer: taken whole, saved 300 ms after the last change.
    void takeDesignerChange(const CardSettings& settings);
    // The designer's "Save for All Cards" and "Save for This Card".
    void saveDesignForAll();
    void saveDesignForCard();
    void toggleSelectAll(bool on);
    void setPrintOptions(const CardPrintOptions& options);
    void setOffline(bool offline);
    // "card" (the designer) or "a4" (the sheet preview).
    void setPreviewMode(const QString& mode);
    void setMobilePane(int pane);
    // Re-finds the selection among the holder's blueprints (also when the holder changed).
    void refreshTemplates();

    // ---- the production run ----
    // Whether "Generate & Print" goes on to its confirmation: a run may start and the quantity
    // is a whole number above 0.
    bool mayRun() const;
    // The quantity asked for, as a whole number; 0 when it is not one.
    qint64 quantity() const;
    // The run itself: nothing when it may not run; otherwise busy, the run, its message.
    QCoro::Task<void> generate();

    // ---- the messages ----
    // The success message of a run: where its sheets went, with a button that opens the folder.
    static GenerateNotice savedNotice(const AppStrings& s, int quantity, const QStringList& files, UrlOpener& urls);
    // The push result: what the router has and what waits for it.
    static GenerateNotice pushResultNotice(const AppStrings& s, const PushReport& report);
    // A folder as the message shows it: under the home folder as "~/…".
    static QString displayedFolder(const QString& folder);

signals:
    // Something the controls show changed.
    void changed();
    // The blueprints listed (or the selection among them) changed.
    void templatesChanged();
    // What the designer and the sheet preview show changed.
    void designChanged();
    // Each new layout with its revision, for the panes that show it.
    void settingsChanged(const kiv::CardSettings& settings, quint64 revision);
    void generatingChanged(bool generating);
    void notice(const kiv::GenerateNotice& notice);

private:
    void loadSettings(const std::optional<QString>& templateKey);
    void replaceSettings(CardSettings settings);
    void setGenerating(bool on);
    // Each answers whether the preference store took the write; a failure is logged and told
    // in red, and the state keeps its values.
    bool saveToPrefix(const QString& prefix);
    bool saveCardBackground();
    bool saveSettings();
    void reportSaveFailure(const std::exception& error);

    VoucherProvider& m_vouchers;
    LocaleProvider& m_locale;
    Services m_services;

    std::vector<CardTemplate> m_templates;
    std::optional<CardTemplate> m_selected;
    CardSettings m_settings;
    quint64 m_revision = 0;
    CardPrintOptions m_options;
    bool m_offline = false;
    bool m_generating = false;
    QString m_quantity = kDefaultQuantity;
    QString m_cardsPerPage = kAutoCardsPerPage;
    QString m_previewMode = QStringLiteral("card");
    int m_mobilePane = 0;
    QString m_hotspot;
    QStringList m_samplePins;
    QTimer m_saveTimer;
};

}  // namespace kiv
