/*
 * Drains the event queue, reads a widget tree back as the strings it displays, and writes pictures
 * of it to disk. The text and picture functions keep no state of their own, but theme, language,
 * device preview and font are application-wide. An AppLook should therefore be held around calls
 * to its static use(), because its destructor is what clears the preview, stylesheet and direction
 * for the next test.
 */
#include "screen_helpers.h"

#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "core/theme/app_theme.h"
#include "screens/my_app.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>

namespace kiv::test {

void settle()
{
    // One round is not enough: a handler run by processEvents() may call deleteLater() again, and
    // processEvents() alone can leave deferred deletes queued.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QString shown(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Asked relative to the window, so texts are found even if that window was never shown.
        if (!w->isVisibleTo(root->window()))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            texts << button->text();
    }
    return texts;
}

QStringList messageTextsOf(const std::vector<FloatingMessage>& messages)
{
    QStringList texts;
    for (const FloatingMessage& m : messages)
        texts << m.text;
    return texts;
}

QString saveScreenshot(QWidget* root, const QString& route, const QString& lang, int width)
{
    const QString dir = qEnvironmentVariable("KIV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return {};
    QString name = route == QLatin1String("/") ? QStringLiteral("root") : route;
    name.remove(QLatin1Char('/'));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("%1_%2_%3.png").arg(name, lang).arg(width));
    EXPECT_TRUE(root->grab().save(path)) << path.toStdString();
    return path;
}

AppLook::AppLook() { MyApp::applyTheme(); }

AppLook::~AppLook()
{
    qApp->setStyleSheet(QString());
    QApplication::setLayoutDirection(Qt::LeftToRight);
    DevicePreview::resetForTests();
}

void AppLook::use(LocaleProvider& locale, const QString& lang, const char* device)
{
    // Reset even when no device is given, or the previous call's device would stay in force.
    DevicePreview::resetForTests();
    if (device)
        DevicePreview::configure({QStringLiteral("--device=") + QString::fromLatin1(device)});
    locale.setLocale(lang);
    QApplication::setFont(AppTheme::font(lang == QLatin1String("ar")));
}

}  // namespace kiv::test
