#include "alert_fixture.h"

#include "core/services/gsm_sms_service.h"
#include "core/utils/detach.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace kiv;
using namespace kiv::test;

using AlertChannels = AlertFixture;

namespace {
// A pseudo-terminal pair: the service opens the slave's path as its serial port; the test reads
// what the "modem" receives on the master side, with the time each chunk arrived.
class PtyPair {
public:
    struct Chunk {
        qint64 atMs;
        QByteArray bytes;
    };

    explicit PtyPair(const QElapsedTimer& clock) : m_clock(clock)
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        m_path = QString::fromLocal8Bit(name);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~PtyPair()
    {
        m_notifier.reset();
        ::close(m_master);
        ::close(m_slave);
    }

    QString path() const { return m_path; }
    const std::vector<Chunk>& chunks() const { return m_chunks; }
    QByteArray received() const
    {
        QByteArray all;
        for (const Chunk& c : m_chunks)
            all += c.bytes;
        return all;
    }
    // When the byte at `offset` of everything received arrived.
    qint64 arrivalOf(qsizetype offset) const
    {
        for (const Chunk& c : m_chunks) {
            if (offset < c.bytes.size())
                return c.atMs;
            offset -= c.bytes.size();
        }
        return -1;
    }

private:
    void drain()
    {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_chunks.push_back({m_clock.elapsed(), QByteArray(buffer, n)});
    }

    const QElapsedTimer& m_clock;
    int m_master = -1, m_slave = -1;
    QString m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<Chunk> m_chunks;
};

void configureModem(const QString& port, const QString& number)
{
    Preferences::instance().setString(GsmSmsService::kPortKey, port);
    Preferences::instance().setString(GsmSmsService::kNumberKey, number);
}
}  // namespace

TEST_F(AlertChannels, GsmModemGetsTheAtSequenceAtItsPaceAndMessagesAreCutPast160)
{
    QElapsedTimer started;
    started.start();
    PtyPair exact(started), longer(started);
    const QString title = QStringLiteral("T");
    const QString body160 = QString(151, QLatin1Char('a'));  // "[Kiv] T: " + 151 = 160
    const QString body161 = QString(152, QLatin1Char('b'));

    LogCapture log;
    // The service reads its settings when called, so two sends can run side by side.
    configureModem(exact.path(), QStringLiteral("+967777123456"));
    detach(GsmSmsService::instance().sendSms(body160, title));
    configureModem(longer.path(), QStringLiteral("+967777123456"));
    detach(GsmSmsService::instance().sendSms(body161, title));

    const QString sentExact = QStringLiteral("[Kiv_GSM] SMS sent via ") + exact.path() + QStringLiteral(" to +967777123456");
    const QString sentLonger = QStringLiteral("[Kiv_GSM] SMS sent via ") + longer.path() + QStringLiteral(" to +967777123456");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(sentExact) && log.contains(sentLonger); }, 20000))
        << log.lines().join('\n').toStdString();
    const qint64 doneMs = started.elapsed();

    const QByteArray at = "AT\n", textMode = "AT+CMGF=1\n", send = "AT+CMGS=\"+967777123456\"\n";
    const QByteArray message160 = "[Kiv] T: " + QByteArray(151, 'a');
    const QByteArray message161 = "[Kiv] T: " + QByteArray(148, 'b') + "...";
    ASSERT_EQ(message161.size(), 160);
    EXPECT_EQ(exact.received(), at + textMode + send + message160 + '\x1A');
    EXPECT_EQ(longer.received(), at + textMode + send + message161 + '\x1A');

    // 500, 500, 500 and 800 ms before the writes, 3,000 ms before the port closes.
    const qint64 t1 = exact.arrivalOf(0), t2 = exact.arrivalOf(at.size()),
                 t3 = exact.arrivalOf(at.size() + textMode.size()),
                 t4 = exact.arrivalOf(at.size() + textMode.size() + send.size());
    // Never early; late by what a loaded machine may delay a timer (a whole parallel test run
    // on few cores has delayed one by over a second).
    const auto within = [](qint64 gap, qint64 expected) { return gap >= expected - 20 && gap <= expected + 3000; };
    EXPECT_TRUE(t1 >= 480 && t1 <= 3500) << t1;
    EXPECT_TRUE(within(t2 - t1, 500)) << t2 - t1;
    EXPECT_TRUE(within(t3 - t2, 500)) << t3 - t2;
    EXPECT_TRUE(within(t4 - t3, 800)) << t4 - t3;
    EXPECT_TRUE(within(doneMs - t4, 3000)) << doneMs - t4;
}

TEST_F(AlertChannels, GsmRefusalsAndSilence)
{
    struct Case {
        QString port, number, line;  // line empty: nothing written
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/ttyKIV0"), QStringLiteral("+967777123456"),
         QStringLiteral("[Kiv_GSM] GSM send failed: ")},
        // A quote would end the AT command's argument: the number is refused, nothing is sent.
        {QStringLiteral("/nonexistent/ttyKIV0"), QStringLiteral("+1\"\nAT+CMGD=1"),
         QStringLiteral("[Kiv_GSM] GSM send failed: the number may hold only digits and a leading +")},
        {QString(), QStringLiteral("+967777123456"), {}},
        {QStringLiteral("/nonexistent/ttyKIV0"), QString(), {}},
    };
    for (const Case& c : cases) {
        configureModem(c.port, c.number);
        LogCapture log;
        sync(GsmSmsService::instance().sendSms(QStringLiteral("body"), QStringLiteral("title")));
        if (c.line.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        } else {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().front().startsWith(c.line)) << log.lines().front().toStdString();
        }
    }
}

TEST_F(AlertChannels, GsmMessageTextBecomesModemBytesOnePerUnit)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("Voucher [u1]\nLegitimate: AA:BB"), "Voucher [u1]\nLegitimate: AA:BB"},
        // Ctrl-Z would end the message and Escape cancel it; emoji and dashes have no byte.
        {QStringLiteral("a\x1A" "AT+CMGD=1\x1B\r\u26A1\u2014z"), "a?AT+CMGD=1????z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GsmSmsService::modemBytes(c.text), c.bytes);
    EXPECT_EQ(GsmSmsService::dialNumber(QStringLiteral("+967 777-123 (456)")), QStringLiteral("+967777123456"));
}
