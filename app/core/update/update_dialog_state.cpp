/*
 * Carries one update offer from the prompt through the download to the installer, and derives the
 * dialog's texts and buttons from the current phase. A button goes through press() into later(),
 * close() or the coroutine start(), which waits on the update source and reports through
 * setPhase() and changed(). Title, text and buttons are computed when asked, so a listener has to
 * read them again after changed(). The object may be destroyed while start() waits, so the
 * coroutine checks a guarded pointer before it touches a member again.
 */
#include "update_dialog_state.h"

#include "core/utils/detach.h"
#include "core/utils/state_error.h"

#include <QDir>
#include <QLocale>
#include <QPointer>

namespace kiv {

namespace {

// Cuts one leading prefix only: "Exception: No network" becomes "No network", while the same word
// further inside the text stays.
QString withoutExceptionPrefix(QString text)
{
    const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

#ifdef Q_OS_WIN
const QString kFileManager = QStringLiteral("Explorer");
#else
const QString kFileManager = QStringLiteral("the file manager");
#endif

}  // namespace

// Starts nothing: the object stays in the prompt phase until start() runs. `dismissBuild` may be
// empty, so it is tested before it is called.
UpdateDialogState::UpdateDialogState(AppUpdateInfo offer, std::optional<QString> pcAddress,
                                     std::shared_ptr<AppUpdateSource> source, std::function<void(std::int64_t)> dismissBuild,
                                     QObject* parent)
    : QObject(parent),
      m_offer(std::move(offer)),
      m_pcAddress(std::move(pcAddress)),
      m_source(std::move(source)),
      m_dismissBuild(std::move(dismissBuild))
{
}

UpdateDialogState::~UpdateDialogState() = default;

QString UpdateDialogState::sizeInMb(std::int64_t bytes)
{
    // The fixed US locale keeps the decimal point the same whatever the system language: 5,767,168
    // bytes / 1,048,576 gives "5.5".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(double(bytes) / 1048576.0, 'f', 1);
}

QString UpdateDialogState::percentText() const
{
    // The cast truncates, so 0.379 shows 37% and 100% appears only once the fraction reaches 1.
    return QString::number(int(m_progress * 100.0)) + QLatin1Char('%');
}

QString UpdateDialogState::title() const
{
    switch (m_phase) {
    case UpdatePhase::prompt:
        return QStringLiteral("Kiv update available (") + m_offer.sourceLabel + QLatin1Char(')');
    case UpdatePhase::downloading:
        return QStringLiteral("Downloading update");
    case UpdatePhase::installing:
        return m_offer.isDesktop ? QStringLiteral("Update downloaded & verified") : QStringLiteral("Installing update");
    case UpdatePhase::needsPermission:
        return QStringLiteral("Allow installation");
    case UpdatePhase::error:
        return QStringLiteral("Update failed");
    }
    return {};
}

QString UpdateDialogState::content() const
{
    switch (m_phase) {
    case UpdatePhase::prompt:
        return QStringLiteral("Installed: v") + m_offer.installedVersion + QStringLiteral(" (") +
               QString::number(m_offer.installedBuild) + QStringLiteral(")\nAvailable: v") + m_offer.version +
               QStringLiteral(" (") + QString::number(m_offer.build) + QStringLiteral(") \u00b7 ") + sizeInMb(m_offer.sizeBytes) +
               QStringLiteral(" MB\n\n") +
               (m_offer.isDesktop
                    ? QStringLiteral("Your local SQLite database will be backed up automatically before downloading the update package.")
                    : QStringLiteral("The update installs over the current app and keeps all your data and settings intact."));
    case UpdatePhase::downloading:
        return percentText();
    case UpdatePhase::installing: {
        if (!m_offer.isDesktop)
            return QStringLiteral("Confirm \"Update\" in the Android installer. Kiv restarts on the new version and reconnects automatically.");
        // The copy is named only when it was made: a failed copy goes on without one.
        const QString opened = QStringLiteral("the verified update ZIP is open in ") + kFileManager +
                               QStringLiteral(". Close Kiv and extract over the folder to complete updating.");
        if (m_databaseCopy)
            return QStringLiteral("Your database backup was saved to ") + QDir::toNativeSeparators(*m_databaseCopy) +
                   QStringLiteral(", and ") + opened;
        return QStringLiteral("No database backup could be made before the update: make an archive in the Backup Center "
                              "first. Then ") +
               opened;
    }
    case UpdatePhase::needsPermission:
        return QStringLiteral("Android needs your permission for Kiv to install updates. Enable \"Allow from this source\" in "
                              "the settings page that opened, return here and tap Retry.");
    case UpdatePhase::error:
        return m_errorText;
    }
    return {};
}

QList<UpdateDialogState::Button> UpdateDialogState::buttons() const
{
    switch (m_phase) {
    case UpdatePhase::prompt:
        return {Button::later, Button::updateNow};
    case UpdatePhase::downloading:
        // No button while downloading, in step with canClose(), which is false in this phase.
        return {};
    case UpdatePhase::installing:
        return {Button::close};
    case UpdatePhase::needsPermission:
        return {Button::retry};
    case UpdatePhase::error:
        return {Button::later, Button::retry};
    }
    return {};
}

QString UpdateDialogState::buttonText(Button button)
{
    switch (button) {
    case Button::later:
        return QStringLiteral("Later");
    case Button::updateNow:
        return QStringLiteral("Update now");
    case Button::close:
        return QStringLiteral("Close");
    case Button::retry:
        return QStringLiteral("Retry");
    }
    return {};
}

void UpdateDialogState::press(Button button)
{
    switch (button) {
    case Button::later:
        later();
        break;
    case Button::close:
        close();
        break;
    case Button::updateNow:
    // Both run start(); whether it downloads depends on m_package, not on which button was
    // pressed.
    case Button::retry:
        detach(start());  // runs on; the dialog follows changed()
        break;
    }
}

void UpdateDialogState::later()
{
    // Runs even when the dialog is already closed; close() then does nothing more.
    if (m_dismissBuild)
        m_dismissBuild(m_offer.build);
    close();
}

void UpdateDialogState::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a handler that calls close() again returns at once and
    // closeRequested() goes out only once.
    m_closed = true;
    emit closeRequested();
}

void UpdateDialogState::setPhase(UpdatePhase phase)
{
    m_phase = phase;
    emit changed();
}

void UpdateDialogState::fail(const QString& text)
{
    // Without the package, Retry downloads afresh. The text is set before setPhase(), because
    // changed() tells listeners to read it.
    m_package.reset();
    m_errorText = withoutExceptionPrefix(text);
    setPhase(UpdatePhase::error);
}

QCoro::Task<void> UpdateDialogState::start()
{
    // One run at a time: a second press during a run is ignored, and no run starts after closing.
    if (m_running || m_closed)
        co_return;
    m_running = true;
    m_progress = 0;
    m_errorText.clear();
    setPhase(UpdatePhase::downloading);
    // Turns null when the object is destroyed. The detached coroutine can outlive it, so members
    // are touched after a wait only once this has been checked.
    QPointer<UpdateDialogState> self(this);
    std::shared_ptr<AppUpdateSource> source = m_source;  // lives through the waits

    // A package kept from a needsPermission result skips the download, so Retry goes straight to
    // install().
    if (!m_package) {
        try {
            const AppUpdateDownload got = co_await source->download(m_offer, [self](double fraction) {
                if (!self || self->m_closed)
                    return;
                // Redrawn when the whole percent moves (or the bar stops being busy), not per chunk.
                const bool redraw = int(fraction * 100) != int(self->m_progress * 100) || (self->m_progress <= 0 && fraction > 0);
                // Stored even when nothing is redrawn. From 0.371 to 0.379 the percent stays 37
                // and no signal goes out; 0.381 emits one, and so does the first step from 0 to
                // 0.004.
                self->m_progress = fraction;
                if (redraw)
                    emit self->changed();
            });
            if (!self)
                co_return;
            m_package = got.file;
            m_databaseCopy = got.databaseCopy;
        } catch (...) {
            const QString text = exceptionText(std::current_exception());
            if (!self)
                co_return;
            // Cleared here, or the Retry that fail() offers would be stopped by the guard at the
            // top.
            m_running = false;
            if (m_closed)
                co_return;
            fail(text);
            co_return;
        }
    }

    const AppInstallResult result = co_await source->install(*m_package);
    if (!self)
        co_return;
    m_running = false;
    if (m_closed)
        co_return;
    switch (result) {
    case AppInstallResult::started:
        // Once handed over, the build is put off just as with "Later", before listeners hear of
        // the new phase.
        if (m_dismissBuild)
            m_dismissBuild(m_offer.build);
        setPhase(UpdatePhase::installing);
        break;
    case AppInstallResult::needsPermission:
        setPhase(UpdatePhase::needsPermission);  // the package is kept: Retry installs it again
        break;
    case AppInstallResult::failed:
        fail(QStringLiteral("Could not open the update package."));
        break;
    }
}

}  // namespace kiv
