#include "app_settings.h"

namespace kiv {

QString AppSettings::sanitizeHotspotDns(const QString& text)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1String("http://")))
        s.remove(0, 7);
    else if (s.startsWith(QLatin1String("https://")))
        s.remove(0, 8);
    if (s.endsWith(QLatin1String("/login")))
        s.chop(6);
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s.trimmed();
}

}  // namespace kiv
