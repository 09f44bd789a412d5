#pragma once
// The update dialog without its widgets: the phase, the progress, the texts and buttons of each
// phase, and the run that downloads the offer and hands it to the installer. The dialog only
// draws this and forwards its buttons. Texts are English in every language.

#include "app_update_info.h"
#include "app_update_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kiv {

enum class UpdatePhase { prompt, downloading, installing, needsPermission, error };

class UpdateDialogState : public QObject {
    Q_OBJECT
public:
    enum class Button { later, updateNow, close, retry };

    // `dismissBuild` puts a build off for the rest of the process ("Later", or handed over).
    UpdateDialogState(AppUpdateInfo offer, std::optional<QString> pcAddress, std::shared_ptr<AppUpdateSource> source,
                      std::function<void(std::int64_t build)> dismissBuild, QObject* parent = nullptr);
    ~UpdateDialogState() override;

    const AppUpdateInfo& offer() const { return m_offer; }
    UpdatePhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    QString errorText() const { return m_errorText; }
    std::optional<QString> packageFile() const { return m_package; }

    QString title() const;
    QString content() const;
    QList<Button> buttons() const;
    static QString buttonText(Button button);
    // The offer's size: bytes / 1,048,576 with one decimal ("5.0").
    static QString sizeInMb(std::int64_t bytes);
    // "37%": the progress in whole percent.
    QString percentText() const;
    // Back and the window's close may end the dialog in every phase but the download.
    bool canClose() const { return m_phase != UpdatePhase::downloading; }
    bool isClosed() const { return m_closed; }

    // "Later": the build is put off and the dialog closes.
    void later();
    // "Close", or the window went away: a run still going stops at its next step.
    void close();
    // "Update now" and "Retry": download (unless a package is kept), then hand it over.
    QCoro::Task<void> start();
    // What a button does.
    void press(Button button);

signals:
    void changed();
    // The dialog should close now.
    void closeRequested();

private:
    void setPhase(UpdatePhase phase);
    void fail(const QString& text);

    AppUpdateInfo m_offer;
    std::optional<QString> m_pcAddress;
    std::shared_ptr<AppUpdateSource> m_source;
    std::function<void(std::int64_t)> m_dismissBuild;
    UpdatePhase m_phase = UpdatePhase::prompt;
    double m_progress = 0;
    QString m_errorText;
    std::optional<QString> m_package;
    std::optional<QString> m_databaseCopy;
    bool m_closed = false;
    bool m_running = false;
};

}  // namespace kiv
