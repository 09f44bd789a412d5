/*
 * Pins the strings the gateway value types print and how TLS failure texts are sorted into error
 * kinds. Results, exceptions and connection states are built in memory and compared with exact
 * text, so a changed separator or prefix fails here. The TLS cases run raw error text through the
 * classifier, then feed the resulting kind back in to check the marker word in the final message.
 * No test opens a connection or shares state with another.
 */
#include "core/network/gateway_connection_state.h"
#include "core/network/gateway_exception.h"
#include "core/network/gateway_result.h"
#include "core/network/transport_failure.h"

#include <gtest/gtest.h>

using namespace kiv;

TEST(GatewayTypes, TextForms)
{
    EXPECT_EQ(EmptyResult::success().toString(), QStringLiteral("GatewayResult.ok(null)"));
    EXPECT_EQ(IdResult::success(QStringLiteral("*1A")).toString(), QStringLiteral("GatewayResult.ok(*1A)"));
    // Rows print as compact JSON with quoted keys, while the plain id above prints bare, without
    // quotes.
    EXPECT_EQ(RowsResult::success(RouterRows{{{".id", "*1"}, {"name", "a"}}}).toString(),
              QStringLiteral(R"(GatewayResult.ok([{".id":"*1","name":"a"}]))"));
    const RowsResult missing = RowsResult::err(QStringLiteral("HTTP_404"), QStringLiteral("{\"error\":404}"),
                                               GatewayErrorKind::httpStatus);
    EXPECT_EQ(missing.toString(), QStringLiteral("GatewayResult.err(HTTP_404: {\"error\":404})"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.data);

    // A forwarded failure keeps code, message and kind.
    const IdResult forwarded = missing.forwardError<QString>();
    // The payload type changes from rows to a string, so only the error fields can be carried
    // over.
    EXPECT_EQ(forwarded.errorCode, missing.errorCode);
    EXPECT_EQ(forwarded.message, missing.message);
    EXPECT_EQ(forwarded.errorKind, GatewayErrorKind::httpStatus);

    EXPECT_EQ(GatewayException(QStringLiteral("QUEUE_FULL"), QStringLiteral("full")).toString(),
              QStringLiteral("GatewayException[QUEUE_FULL]: full"));
    EXPECT_EQ(toString(GatewayConnectionState::connecting), QStringLiteral("GatewayConnectionState.connecting"));
}

TEST(GatewayTypes, RowTextReadsEveryValueKind)
{
    const RouterRow row = RouterRow::parse(R"({"name":"ap1","bytes":1500,"disabled":false,"gone":null})");
    EXPECT_EQ(rowText(row, "name"), QStringLiteral("ap1"));
    EXPECT_EQ(rowText(row, "bytes"), QStringLiteral("1500"));
    EXPECT_EQ(rowText(row, "disabled"), QStringLiteral("false"));
    // A key holding null and a key that is missing both give the caller's fallback.
    EXPECT_EQ(rowText(row, "gone", QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(rowText(row, "absent", QStringLiteral("-")), QStringLiteral("-"));
}

TEST(GatewayTypes, TlsFailureTextsAreSortedByKind)
{
    struct Case {
        const char* text;
        GatewayErrorKind kind;
    };
    // The sslv3 and tlsv13 texts name a protocol version yet count as handshake failures, so
    // matching on a version name alone would sort them wrongly.
    const Case cases[] = {
        {"SSL handshake failed: error:0A00010B:SSL routines::wrong version number", GatewayErrorKind::tlsVersion},
        {"error:0A0000C6:SSL routines::packet length too long", GatewayErrorKind::tlsVersion},
        {"error:0A000410:SSL routines::sslv3 alert handshake failure", GatewayErrorKind::handshake},
        // An alert about a certificate is not a pin mismatch.
        {"error:0A00045C:SSL routines::tlsv13 alert certificate required", GatewayErrorKind::handshake},
        {"The remote host closed the connection", GatewayErrorKind::handshake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GatewayErrorKind kind = TransportFailure::classifyTlsText(QString::fromLatin1(c.text));
        EXPECT_EQ(kind, c.kind);
        const QString text = TransportFailure::tls(kind, QString::fromLatin1(c.text)).text();
        // The table holds just two kinds, so the else branch stands for handshake; the certificate
        // kind is checked separately below.
        EXPECT_TRUE(text.contains(kind == GatewayErrorKind::tlsVersion ? QStringLiteral("WRONG_VERSION_NUMBER")
                                                                       : QStringLiteral("HANDSHAKE_FAILURE")));
    }
    EXPECT_TRUE(TransportFailure::tls(GatewayErrorKind::certificate, QStringLiteral("x"))
                    .text()
                    .contains(QStringLiteral("CERTIFICATE_VERIFY_FAILED")));
    // URLs in failure texts lose their query (it can carry card PINs).
    EXPECT_EQ(TransportFailure::socket(QStringLiteral("at https://r:443/rest/ip/hotspot/user?name=1234 closed")).text(),
              QStringLiteral("SocketException: at https://r:443/rest/ip/hotspot/user closed"));
}
