#pragma once
// The body of an HTML form post (application/x-www-form-urlencoded): name=value pairs in the
// given order, every byte outside the unreserved set percent-encoded ("+" becomes %2B, so a
// phone number's plus sign survives).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace kiv {

using FormFields = QList<QPair<QString, QString>>;

QByteArray formUrlEncoded(const FormFields& fields);

}  // namespace kiv
