#pragma once
// What the router cleaner tab holds and does: the username prefix and the two retention periods
// (through the settings holder, saved by "Save All"), the three card filters with the lists they
// choose from, the preview count (one count 150 ms after the last of a burst of filter changes),
// and the delete run: the fresh card list, the router test, the typed confirmation, the router
// step with the session's loops paused (resumed in every outcome), the local step, and the
// closing message. A run goes on when the tab goes, without touching it again.
// UI thread only; no widgets: the view hands in its dialogs and its message presenter.

#include "features/system_management/services/vault_cleanup.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kiv {

class LocalDataRepository;
class LocaleProvider;
class RouterConfigProvider;
class SettingsProvider;
class VoucherProvider;

class RouterCleanerTabState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewDebounceMs = 150;
    static constexpr int kDefaultUsedDays = 30;
    static constexpr int kDefaultExpiredDays = 7;
    static constexpr int kMaxErrorChars = 150;

    enum class Tone { success, removed, warning, error };
    struct Message {
        QString text;
        Tone tone = Tone::success;
        int durationMs = 4000;
    };
    struct Ui {
        // The typed "DELETE" confirmation for this many cards: true to delete.
        std::function<QCoro::Task<bool>(int cards)> confirmDelete;
        // The 0-day retention confirmation: true keeps the cleanup off.
        std::function<QCoro::Task<bool>()> confirmZeroDay;
        std::function<void(const Message&)> show;
    };
    struct Holders {
        SettingsProvider& settings;
        RouterConfigProvider& router;
        VoucherProvider& vouchers;
        LocaleProvider& locale;
    };

    RouterCleanerTabState(Holders holders, std::shared_ptr<LocalDataRepository> repository, Ui ui,
                          QObject* parent = nullptr);
    ~RouterCleanerTabState() override;

    // The tab's start-up: the two lists and the count, started together.
    void start();

    const std::optional<QString>& selectedProfile() const { return m_profile; }
    const std::optional<QString>& selectedBatch() const { return m_batch; }
    const std::optional<QDate>& pickedDay() const { return m_day; }
    // The start of the local day after the picked one: cards generated before it match.
    std::optional<QDateTime> createdBefore() const;
    static QDateTime createdBeforeBound(const QDate& day);
    const QStringList& profileNames() const { return m_profiles; }
    const QStringList& batchNames() const { return m_batches; }
    std::int64_t previewCount() const { return m_count; }
    bool isDeleting() const { return m_deleting; }
    bool hasFilter() const { return m_profile || m_batch || m_day; }
    bool canDelete() const { return hasFilter() && m_count > 0 && !m_deleting; }
    // Counts started so far (each filter burst costs one).
    int countsStarted() const { return m_countsStarted; }
    bool isCountPending() const { return m_debounce.isActive() || m_counting > 0; }
    bool isLoading() const { return m_loading > 0 || isCountPending(); }

    // Filters: each change recounts after the debounce; an empty text counts as none.
    void selectProfile(std::optional<QString> profile);
    void selectBatch(std::optional<QString> batch);
    void pickDay(QDate day);
    void clearDay();
    // Clears all three and counts at once.
    void clearFilters();

    // Settings, in memory until "Save All".
    void setUsernamePrefix(const QString& prefix);
    void dragRetention(int days, bool expired);
    // At the end of a drag: a 0 asks; any answer but "disable" sets the class's default back.
    QCoro::Task<void> endRetentionDrag(int days, bool expired);

    QCoro::Task<void> executeDelete();

    QCoro::Task<void> loadProfileNames();
    QCoro::Task<void> loadBatchNames(std::optional<QString> profile);
    QCoro::Task<void> updatePreviewCount();

Q_SIGNALS:
    void changed();

private:
    void schedulePreviewUpdate();
    VoucherFilter filter() const;
    void show(QString text, Tone tone, int durationMs = 4000) const;
    // After a completed run: filters cleared, lists and count loaded again.
    void reloadAll();

    Holders m_holders;
    std::shared_ptr<LocalDataRepository> m_repository;
    Ui m_ui;
    std::optional<QString> m_profile;
    std::optional<QString> m_batch;
    std::optional<QDate> m_day;
    QStringList m_profiles;
    QStringList m_batches;
    std::int64_t m_count = 0;
    bool m_deleting = false;
    QTimer m_debounce;
    int m_countsStarted = 0;
    int m_counting = 0;
    int m_loading = 0;
};

}  // namespace kiv
