/*
 * Builds a complete e-mail as bytes, with a plain text and an HTML version of the same content.
 * toBytes() writes the headers and then both bodies; header text goes through encodeHeaderValue()
 * or encodeDisplayName(), body text through quotedPrintable(). The addresses are written as they
 * stand, so addressProblems() has to come back empty before toBytes() is called.
 */
#include "mime_message.h"

#include "core/utils/clock.h"

#include <QUuid>

namespace kiv {

namespace {
const QByteArray kCrlf = QByteArrayLiteral("\r\n");

// Control characters fail too, so a value with a line break in it is sent as Base64 and cannot
// start a new header line.
bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Encoded words of at most 75 characters, never splitting a character, folded onto new lines.
QByteArray encodedWords(const QString& value)
{
    constexpr int kMaxBytes = 45;  // 60 Base64 characters inside "=?UTF-8?B?…?="
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < value.size();) {
        // A surrogate pair is taken as one unit of 4 UTF-8 bytes. With 43 bytes in the chunk, 43 +
        // 4 exceeds 45, so the whole character moves to the next word.
        const int length = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QByteArray bytes = value.mid(i, length).toUtf8();
        i += length;
        if (chunk.size() + bytes.size() > kMaxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    // An empty value still gives one word, so the header is never left without a value.
    if (!chunk.isEmpty() || words.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& word : words) {
        // The space after the line break marks the next line as a continuation of the same header.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray hexByte(unsigned char b)
{
    static const char kHex[] = "0123456789ABCDEF";
    return QByteArray("=") + kHex[b >> 4] + kHex[b & 0xF];
}

// One line of text (no line break in it), with soft breaks so that no line passes 76 characters.
QByteArray quotedPrintableLine(const QByteArray& line)
{
    QByteArray out;
    int column = 0;
    for (int i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line.at(i));
        const bool last = i + 1 == line.size();
        QByteArray token;
        // A space or tab at the end of a line is encoded, as "=20" or "=09", because mail servers
        // may strip trailing blanks.
        if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
            token = QByteArray(1, char(b));
        else
            token = hexByte(b);
        // Room for a soft break "=" after the token, unless this token ends the line.
        const int limit = last ? 76 : 75;
        // Eighty letters "a" give 75 and a "=" on the first line, then 5. Exactly 76 fit on one
        // line, since the last one needs no room for the "=". A token such as "=C3" is moved as a
        // whole and never cut.
        if (column + token.size() > limit) {
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += int(token.size());
    }
    return out;
}

// The boundary must not open a line of the encoded text, or the reader would end the part there.
QByteArray part(const QByteArray& boundary, const char* type, const QString& text)
{
    return "--" + boundary + kCrlf + "Content-Type: " + type + "; charset=UTF-8" + kCrlf +
           "Content-Transfer-Encoding: quoted-printable" + kCrlf + kCrlf + MimeMessage::quotedPrintable(text) + kCrlf;
}
}  // namespace

// Guards the form of the header, not the address syntax: "a@b" passes. A line break would begin
// another header and an angle bracket would close the address early.
bool MimeMessage::isSafeAddress(const QString& address)
{
    if (!address.contains(QLatin1Char('@')))
        return false;
    for (const QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    return true;
}

QStringList MimeMessage::addressProblems() const
{
    QStringList problems;
    if (!isSafeAddress(fromAddress))
        problems << QStringLiteral("The sender address is not valid.");
    if (!isSafeAddress(toAddress))
        problems << QStringLiteral("The recipient address is not valid.");
    return problems;
}

QByteArray MimeMessage::encodeHeaderValue(const QString& value)
{
    // At 900 characters the line with its header name still fits the 998 that mail allows; longer
    // text is folded as encoded words.
    if (isPrintableAscii(value) && value.size() <= 900)
        return value.toLatin1();
    return encodedWords(value);
}

QByteArray MimeMessage::encodeDisplayName(const QString& name)
{
    if (!isPrintableAscii(name) || name.size() > 900)
        return encodedWords(name);
    QByteArray quoted("\"");
    for (const QChar c : name) {
        // Inside the quotes, a name such as Al "Bo" becomes "Al \"Bo\"".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

QByteArray MimeMessage::quotedPrintable(const QString& text)
{
    // Split before encoding, so line breaks stay real ones and are written as CRLF instead of
    // "=0A".
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += kCrlf;
        out += quotedPrintableLine(lines.at(i));
    }
    return out;
}

QByteArray MimeMessage::toBytes(const QByteArray& boundary, const QByteArray& messageIdDomain) const
{
    QByteArray from = fromName.isEmpty() ? QByteArray() : encodeDisplayName(fromName) + ' ';
    from += '<' + fromAddress.toUtf8() + '>';
    // New on every call, so building the same message twice gives two different IDs.
    const QByteArray messageId =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + messageIdDomain;

    QByteArray out;
    out += "Date: " + clock().now().toString(Qt::RFC2822Date).toLatin1() + kCrlf;
    out += "From: " + from + kCrlf;
    out += "To: <" + toAddress.toUtf8() + '>' + kCrlf;
    out += "Subject: " + encodeHeaderValue(subject) + kCrlf;
    out += "Message-ID: <" + messageId + '>' + kCrlf;
    out += "MIME-Version: 1.0" + kCrlf;
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + '"' + kCrlf;
    out += kCrlf;
    // The order matters: in multipart/alternative the last part is the preferred one, so HTML
    // follows the plain text.
    out += part(boundary, "text/plain", plainText);
    out += part(boundary, "text/html", html);
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

}  // namespace kiv
