#include "form_url_encoding.h"

#include <QUrl>

namespace kiv {

// Even an empty pair leaves "=" behind, so a non-empty buffer reliably means that a separator is
// due.
QByteArray formUrlEncoded(const FormFields& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

}  // namespace kiv
