/*
 * Sends a text message by writing a fixed series of AT commands to a serial port. sendSms reads
 * the settings, cleans the number, opens the port and then alternates between pause, which spaces
 * the commands, and writeAll, which waits until the port has taken the bytes. Both helpers share
 * one clock started after the port was opened, so the whole exchange has a single limit. The steps
 * follow each other by time and not by the modem's answers, and every failure ends as a log line.
 */
#include "gsm_sms_service.h"

#include "core/config/preferences.h"
#include "core/observability/debug_log.h"
#include "core/utils/process_singleton.h"
#include "core/utils/state_error.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kiv {

namespace {
void smsServiceLog(const QString& line) { debugPrint(redactSecrets(line)); }

[[noreturn]] void throwTotalTimeout()
{
    throw std::runtime_error("TimeoutException: the modem did not take the message within " +
                             std::to_string(GsmSmsService::kTotalTimeoutMs / 1000) + " s");
}

// The modem's pace: waits with a precise timer, never past the whole send's limit.
QCoro::Task<void> pause(int ms, const QElapsedTimer& elapsed)
{
    // May be negative when the limit has already passed; the clamp below turns that into a timer
    // of 0 ms.
    const qint64 left = GsmSmsService::kTotalTimeoutMs - elapsed.elapsed();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(int(std::clamp<qint64>(std::min<qint64>(ms, left), 0, ms)));
    co_await timer;
    // Compared with the time left before the wait, so a shortened pause first uses up what remains
    // and then throws. With 8000 ms gone, a pause of 3000 ms waits 2000 ms and ends in the
    // timeout.
    if (ms > left)
        throwTotalTimeout();
}

// Writes the bytes and waits until the port has taken them all. Gives the error text when it
// did not within the write limit.
QCoro::Task<std::optional<QString>> writeAll(QSerialPort& serial, QByteArray bytes, const QElapsedTimer& elapsed)
{
    // A short write counts as a failure too, not just the -1 that Qt returns on an error.
    if (serial.write(bytes) != bytes.size())
        co_return serial.errorString();
    QElapsedTimer writing;
    writing.start();
    // One bytesWritten signal may cover only part of the data, so the loop looks at the buffer
    // again after each signal or expired wait.
    while (serial.bytesToWrite() > 0) {
        if (serial.error() != QSerialPort::NoError)
            co_return serial.errorString();
        const qint64 totalLeft = GsmSmsService::kTotalTimeoutMs - elapsed.elapsed();
        const qint64 writeLeft = GsmSmsService::kWriteTimeoutMs - writing.elapsed();
        // The two limits end differently: the total one throws and is caught in sendSms, while the
        // write limit returns a text that the caller logs.
        if (totalLeft <= 0)
            throwTotalTimeout();
        if (writeLeft <= 0)
            co_return QStringLiteral("The write timed out.");
        co_await qCoro(&serial, &QSerialPort::bytesWritten, std::chrono::milliseconds(std::min(totalLeft, writeLeft)));
    }
    // An empty buffer alone is not taken as success; the error state is checked once more.
    if (serial.error() != QSerialPort::NoError)
        co_return serial.errorString();
    co_return std::nullopt;
}
}  // namespace

GsmSmsService& GsmSmsService::instance() { return ProcessSingleton<GsmSmsService>::instance(); }

QString GsmSmsService::composeMessage(const QString& title, const QString& body)
{
    const QString message = QStringLiteral("[Kiv] ") + title + QStringLiteral(": ") + body;
    if (message.size() <= kMaxMessageLength)
        return message;
    // The prefix and the title count towards the limit, so a long title leaves less room for the
    // body.
    return message.left(kMaxMessageLength - 3) + QStringLiteral("...");
}

QByteArray GsmSmsService::modemBytes(const QString& message)
{
    QByteArray out;
    out.reserve(message.size());
    // Works on UTF-16 units, so a character stored as a surrogate pair, such as an emoji, becomes
    // two question marks.
    for (QChar c : message) {
        const char16_t u = c.unicode();
        out += (u == u'\n' || (u >= 0x20 && u < 0x7F)) ? char(u) : '?';
    }
    return out;
}

QString GsmSmsService::dialNumber(const QString& number)
{
    static const QRegularExpression separators(QStringLiteral(R"([\s\-.()])"));
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]+$"));
    // Separators are dropped before the check: "+12 (34) 56-78" becomes "+12345678", while "12+34"
    // gives an empty string because the plus is not in front.
    QString dial = number;
    dial.remove(separators);
    return dialable.match(dial).hasMatch() ? dial : QString();
}

QCoro::Task<void> GsmSmsService::sendSms(QString body, QString title)
{
    const Preferences& prefs = Preferences::instance();
    const QString port = prefs.getString(kPortKey).value_or(QString());
    const QString number = prefs.getString(kNumberKey).value_or(QString());
    if (port.isEmpty() || number.isEmpty())
        co_return;
    try {
        const QString dial = dialNumber(number);
        // Checked before the port is opened, so an unusable number never reaches the modem.
        if (dial.isEmpty()) {
            smsServiceLog(QStringLiteral("[Kiv_GSM] GSM send failed: the number may hold only digits and a leading +"));
            co_return;
        }
        // A local object: its destructor closes the port on each early return and when an
        // exception leaves the block.
        QSerialPort serial;
        serial.setPortName(port);  // as given: "COM3", "ttyUSB0" or a whole device path
        serial.setBaudRate(QSerialPort::Baud9600);
        serial.setDataBits(QSerialPort::Data8);
        serial.setParity(QSerialPort::NoParity);
        serial.setStopBits(QSerialPort::OneStop);
        serial.setFlowControl(QSerialPort::NoFlowControl);
        if (!serial.open(QIODevice::ReadWrite)) {
            smsServiceLog(QStringLiteral("[Kiv_GSM] GSM send failed: ") + serial.errorString());
            co_return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        // Each wait comes before its bytes. The waits add up to 500 + 500 + 500 + 800 = 2300 ms,
        // and the closing pause brings that to 5300 ms. The final Ctrl-Z is appended after
        // modemBytes, which would otherwise turn it into a question mark.
        const std::pair<int, QByteArray> steps[] = {
            {500, QByteArrayLiteral("AT\n")},
            {500, QByteArrayLiteral("AT+CMGF=1\n")},
            {500, "AT+CMGS=\"" + dial.toLatin1() + "\"\n"},
            {800, modemBytes(composeMessage(title, body)) + '\x1A'},
        };
        for (const auto& [waitMs, bytes] : steps) {
            co_await pause(waitMs, elapsed);
            if (const std::optional<QString> error = co_await writeAll(serial, bytes, elapsed)) {
                smsServiceLog(QStringLiteral("[Kiv_GSM] GSM send failed: ") + *error);
                co_return;
            }
        }
        // The port stays open for this time after the last byte was taken. This pause can also
        // reach the total limit, and then the line reporting success is not written.
        co_await pause(3000, elapsed);
        serial.close();
        smsServiceLog(QStringLiteral("[Kiv_GSM] SMS sent via ") + port + QStringLiteral(" to ") + number);
    } catch (...) {
        smsServiceLog(QStringLiteral("[Kiv_GSM] Exception (non-fatal): ") + exceptionText(std::current_exception()));
    }
}

}  // namespace kiv
