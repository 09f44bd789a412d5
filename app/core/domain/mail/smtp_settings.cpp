#include "smtp_settings.h"

namespace kiv {

namespace {
struct SecurityInfo {
    const char* name;
    const char* label;
    int defaultPort;
};
// In the order of the enumeration.
constexpr SecurityInfo kSecurities[] = {
    {"ssl", "SSL / TLS (port 465)", 465},
    {"startTls", "STARTTLS (port 587)", 587},
    {"none", "None (insecure)", 25},
};
const SecurityInfo& info(SmtpSecurity security) { return kSecurities[int(security)]; }
}  // namespace

QString smtpSecurityName(SmtpSecurity security) { return QString::fromLatin1(info(security).name); }
QString smtpSecurityLabel(SmtpSecurity security) { return QString::fromLatin1(info(security).label); }
int smtpSecurityDefaultPort(SmtpSecurity security) { return info(security).defaultPort; }

SmtpSecurity smtpSecurityFromName(const QString& name)
{
    for (SmtpSecurity s : {SmtpSecurity::ssl, SmtpSecurity::startTls, SmtpSecurity::none})
        if (smtpSecurityName(s) == name)
            return s;
    return SmtpSecurity::startTls;
}

bool SmtpSettings::isUsable() const
{
    return !host.trimmed().isEmpty() && fromAddress.trimmed().contains(QLatin1Char('@')) && port > 0;
}

}  // namespace kiv
