#pragma once
// The GSM modem channel of the alerts: one SMS through a modem on a local serial port (9600
// baud, 8N1), driven with AT commands in text mode. Silent unless the port and the number are
// set; never fails its caller.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kiv {

class GsmSmsService {
public:
    static inline const QString kPortKey = QStringLiteral("cfg_gsm_com_port");
    static inline const QString kNumberKey = QStringLiteral("cfg_gsm_to_number");
    static constexpr int kMaxMessageLength = 160;
    static constexpr int kWriteTimeoutMs = 3000;
    static constexpr int kTotalTimeoutMs = 10000;

    static GsmSmsService& instance();

    // Opens the port, sends "AT", "AT+CMGF=1", "AT+CMGS=\"<number>\"" and the message with
    // Ctrl-Z at the modem's pace, closes the port. Completes when that is over (about 5.3 s).
    QCoro::Task<void> sendSms(QString body, QString title);

    // "[Kiv] <title>: <body>", cut to 157 UTF-16 units and "..." when it is longer than 160.
    static QString composeMessage(const QString& title, const QString& body);
    // The bytes for the modem: one per UTF-16 unit, so the 160 limit holds. Anything outside
    // printable ASCII but the line feed becomes "?": a Ctrl-Z or Escape inside the text would
    // end or cancel the message and hand the rest to the modem as commands.
    static QByteArray modemBytes(const QString& message);
    // The number as dialled: blanks, dashes, dots and brackets dropped; empty when what is left
    // is not a leading "+" and digits (a quote would end the AT command's argument).
    static QString dialNumber(const QString& number);
};

}  // namespace kiv
