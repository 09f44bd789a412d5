#pragma once
// An e-mail with one sender, one recipient, a subject and a plain-text and an HTML body, written
// as a multipart/alternative MIME message in UTF-8. Header values that are not printable ASCII
// go out as RFC 2047 encoded words, so no value can start a header line of its own; addresses
// that could break out of their angle brackets or their line are refused by addressProblems().

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kiv {

struct MimeMessage {
    QString fromName;
    QString fromAddress;
    QString toAddress;
    QString subject;
    QString plainText;  // lines end in LF; they go out as CRLF
    QString html;

    // What keeps the message from being sent, one text per problem; empty when it may go.
    QStringList addressProblems() const;

    // The whole message, headers and bodies, lines ending in CRLF, before dot-stuffing.
    // `messageIdDomain` is the part after "@" of the Message-ID.
    QByteArray toBytes(const QByteArray& boundary, const QByteArray& messageIdDomain) const;

    // A header value: as it stands when it is printable ASCII, else encoded words of UTF-8
    // Base64 on folded lines.
    static QByteArray encodeHeaderValue(const QString& value);
    // A display name for From/To: a quoted string, or encoded words.
    static QByteArray encodeDisplayName(const QString& name);
    // Quoted-printable with CRLF for every LF of the text and soft breaks at 76 characters.
    static QByteArray quotedPrintable(const QString& text);
    // True when the address holds nothing that could change the SMTP command or header it is in.
    static bool isSafeAddress(const QString& address);
};

}  // namespace kiv
