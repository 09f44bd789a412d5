/*
 * Checks trust on first use by connecting over TLS to test routers whose certificates are swapped
 * between connects. The first connect stores the certificate's SHA-256 under the host and port,
 * later ones must match it, and a mismatch is refused until that host and port is reset. The tests
 * look at both the connect result and the vault. The pin counts in memory at once but is written
 * to the vault through the event loop, so events are processed before the vault is read.
 */
#include "rest_fixture.h"

#include "core/network/gateway_errors.h"

#include <QRegularExpression>
#include <QSslConfiguration>

using namespace kiv;
using namespace kiv::test;

using TofuCertificateStoreTest = RestFixture;

namespace {
// A SHA-256 has 32 bytes, hence 64 hex digits. Upper case is refused, because pins are compared
// with and stored as lower-case text.
bool isFingerprint(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}
}  // namespace

TEST_F(TofuCertificateStoreTest, FirstConnectPinsTheCertificatesSha256)
{
    LogCapture log;
    ASSERT_TRUE(connectTls().ok);
    // Lets the pending pin write finish; without it, the vault could still be empty on the next
    // line.
    QCoreApplication::processEvents();
    const QString pin = vault().values().value(pinKey(kLoopback, peer->tlsPort()));
    EXPECT_TRUE(isFingerprint(pin)) << pin.toStdString();
    EXPECT_EQ(pin, TestCertificates::first().sha256Hex);
    EXPECT_EQ(sync(pins->readPin(kLoopback, peer->tlsPort())), pin);
    // The log shows only the first 16 digits, as two groups of eight and an ellipsis, not the
    // whole fingerprint.
    EXPECT_TRUE(log.contains(QStringLiteral("[TOFU] TOFU: Pinned 127.0.0.1:") + QString::number(peer->tlsPort()) +
                             QStringLiteral(" \u2192 ") + pin.left(8) + QLatin1Char(':') + pin.mid(8, 8) +
                             QStringLiteral("\u2026")));

    // A later connect with the same certificate is accepted against the stored pin.
    ASSERT_TRUE(connectTls(*newClient(), *peer).ok);
}

TEST_F(TofuCertificateStoreTest, ChangedCertificateIsRefusedAndAResetRepinsThatRouterOnly)
{
    // The same host as the first router but another port, so only the port separates the two pins.
    RouterOsRestPeer other;
    other.model().setLogin(kRouterUser, kRouterPassword);
    ASSERT_TRUE(connectTls(*client, *peer).ok);
    ASSERT_TRUE(connectTls(*client, other).ok);
    QCoreApplication::processEvents();
    const QString otherPin = vault().values().value(pinKey(kLoopback, other.tlsPort()));
    // Both routers begin with the same certificate and later change to the same new one. A
    // difference in how they are treated can then only come from the reset.
    ASSERT_EQ(otherPin, TestCertificates::first().sha256Hex);

    peer->useCertificate(TestCertificates::second());
    other.useCertificate(TestCertificates::second());
    LogCapture log;
    const EmptyResult refused = connectTls();
    // The error code is the general one for a failed connect; the kind and the message are what
    // tell a changed certificate from a router that does not answer.
    EXPECT_EQ(refused.errorCode, QStringLiteral("CONNECT_FAILED"));
    EXPECT_EQ(refused.message, GatewayErrors::kSecurityAlert);
    EXPECT_EQ(refused.errorKind, GatewayErrorKind::certificate);
    EXPECT_TRUE(pins->mismatchDetected());
    EXPECT_TRUE(log.contains(QStringLiteral("[TOFU] \u26A0 CERT MISMATCH at 127.0.0.1:") +
                             QString::number(peer->tlsPort())));
    EXPECT_TRUE(log.contains(QStringLiteral("  Blocking connection.")));

    // Does two things for this host and port: deletes the stored pin and lets the next connect
    // accept whatever certificate it finds.
    sync(pins->resetAndBypass(kLoopback, peer->tlsPort()));
    EXPECT_FALSE(vault().values().contains(pinKey(kLoopback, peer->tlsPort())));
    EXPECT_EQ(vault().values().value(pinKey(kLoopback, other.tlsPort())), otherPin);

    // The other router's certificate also changed: the reset must not let it through.
    EXPECT_EQ(connectTls(*client, other).message, GatewayErrors::kSecurityAlert);
    // The refused connect must not have replaced the old pin with the new certificate.
    EXPECT_EQ(vault().values().value(pinKey(kLoopback, other.tlsPort())), otherPin);

    // The reset router accepts and pins its new certificate, then holds to it.
    const EmptyResult repinned = connectTls();
    EXPECT_TRUE(repinned.ok) << repinned.toString().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(vault().values().value(pinKey(kLoopback, peer->tlsPort())), TestCertificates::second().sha256Hex);
    // The bypass is used up by the connect that pinned the new certificate. If it stayed pending,
    // a later change would be accepted too.
    EXPECT_FALSE(pins->bypassPending(kLoopback, peer->tlsPort()));
    EXPECT_TRUE(connectTls(*newClient(), *peer).ok);
    // The certificate that was pinned at the very beginning now counts as a change: only the
    // latest pin is valid.
    peer->useCertificate(TestCertificates::first());
    EXPECT_EQ(connectTls().message, GatewayErrors::kSecurityAlert);
}

TEST_F(TofuCertificateStoreTest, NameAndAddressOfOneRouterHaveSeparatePins)
{
    // Both names lead to the same listener and certificate, but the key is built from the host
    // text, so two entries result.
    ASSERT_TRUE(connectTls(*client, *peer, kLoopback).ok);
    ASSERT_TRUE(connectTls(*client, *peer, QStringLiteral("localhost")).ok);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vault().values().contains(pinKey(kLoopback, peer->tlsPort())));
    EXPECT_TRUE(vault().values().contains(pinKey(QStringLiteral("localhost"), peer->tlsPort())));

    // Forgetting one leaves the other enforced.
    peer->useCertificate(TestCertificates::second());
    // Only "localhost" is reset. The address still has the first certificate pinned and refuses
    // the second, while the name accepts it.
    sync(pins->resetAndBypass(QStringLiteral("localhost"), peer->tlsPort()));
    EXPECT_EQ(connectTls(*client, *peer, kLoopback).message, GatewayErrors::kSecurityAlert);
    EXPECT_TRUE(connectTls(*client, *peer, QStringLiteral("localhost")).ok);
}

TEST_F(TofuCertificateStoreTest, HostNameKeepsItsLetterCaseInThePinAndIsEnforced)
{
    // The address bar lower-cases host names; the pin stays under the name as it was given.
    const QString host = QStringLiteral("LocalHost");
    ASSERT_TRUE(connectTls(*client, *peer, host).ok);
    QCoreApplication::processEvents();
    EXPECT_EQ(vault().values().value(pinKey(host, peer->tlsPort())), TestCertificates::first().sha256Hex);

    peer->useCertificate(TestCertificates::second());
    // If the check looked under the lower-cased name, it would find no pin and would accept the
    // changed certificate as a first connect.
    EXPECT_EQ(connectTls(*newClient(), *peer, host).message, GatewayErrors::kSecurityAlert);
}

TEST_F(TofuCertificateStoreTest, CertificatesThePlatformTrustsAndPlainHttpAreNotPinned)
{
    // The default configuration applies to the whole process, so it is saved here and put back
    // right after the connect, before the result is checked. Left in place, the extra authority
    // would affect later tests.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(TestCertificates::authority());
    QSslConfiguration::setDefaultConfiguration(trusting);
    // This certificate is signed by the authority just added, so normal verification succeeds and
    // no pin is needed.
    peer->useCertificate(TestCertificates::authoritySigned());
    const EmptyResult trusted = connectTls();
    QSslConfiguration::setDefaultConfiguration(original);
    EXPECT_TRUE(trusted.ok) << trusted.toString().toStdString();

    const EmptyResult plain = sync(client->connect(kLoopback, peer->plainPort(), kRouterUser, kRouterPassword, false));
    EXPECT_TRUE(plain.ok) << plain.toString().toStdString();
    // Confirms that the last request really came without TLS; otherwise the missing pin would
    // prove nothing about plain HTTP.
    EXPECT_FALSE(peer->requests().last().tls);
    QCoreApplication::processEvents();
    for (const QString& key : vault().values().keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("tofu_pin."))) << key.toStdString();
}

TEST_F(TofuCertificateStoreTest, SecureStoreFailures)
{
    const QString key = pinKey(kLoopback, peer->tlsPort());

    // A pin that cannot be written is kept in memory and still enforced.
    vault().failWrites(true, key);
    LogCapture log;
    ASSERT_TRUE(connectTls().ok);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("[TOFU] TOFU: Vault write failed (pin kept in memory): ")));
    // The vault has no entry, yet readPin still returns the fingerprint, so it must come from
    // memory. The changed certificate is then refused against that value.
    EXPECT_FALSE(vault().values().contains(key));
    EXPECT_EQ(sync(pins->readPin(kLoopback, peer->tlsPort())), TestCertificates::first().sha256Hex);
    peer->useCertificate(TestCertificates::second());
    EXPECT_EQ(connectTls().message, GatewayErrors::kSecurityAlert);

    // A failed delete does not stop the reset.
    sync(pins->resetAndBypass(kLoopback, peer->tlsPort()));
    EXPECT_TRUE(log.contains(QStringLiteral("[TOFU] Vault delete failed (will rely on bypass): ")));
    // The old pin could not be deleted, and the router shows the second certificate. The connect
    // succeeds because the pending bypass takes precedence over the pin.
    EXPECT_TRUE(connectTls().ok);
    // Writing works again from here, so the last part depends on failing reads alone.
    vault().failWrites(false, key);

    // A pin that cannot be read fails the connect rather than pinning blindly.
    vault().failReads(true, key);
    const EmptyResult unreadable = connectTls(*newClient(), *peer);
    EXPECT_EQ(unreadable.errorCode, QStringLiteral("CONNECT_FAILED"));
    // The storage kind separates an unreadable vault from a changed certificate, so the user is
    // not shown a security alert for it.
    EXPECT_EQ(unreadable.errorKind, GatewayErrorKind::storage);
    // A newly made store has nothing in memory and must ask the vault. The read error is passed on
    // as an exception, since an empty result would mean that there is no pin yet.
    EXPECT_THROW(sync(std::make_shared<TofuCertificateStore>(storage)->readPin(kLoopback, peer->tlsPort())),
                 SecureStoreError);
}

TEST_F(TofuCertificateStoreTest, KeysPreviewsAndPinsRecordedBySocketClients)
{
    // The key is the prefix, the host exactly as given, an underscore and the port. Changing this
    // form would leave stored pins unfound, and those routers would be pinned anew.
    EXPECT_EQ(TofuCertificateStore::key(QStringLiteral("192.168.88.1"), 443),
              QStringLiteral("tofu_pin.192.168.88.1_443"));
    EXPECT_EQ(TofuCertificateStore::key(QStringLiteral("Router.LAN"), 8729),
              QStringLiteral("tofu_pin.Router.LAN_8729"));
    const QString fingerprint = TestCertificates::second().sha256Hex;
    EXPECT_EQ(TofuCertificateStore::fingerprint(TestCertificates::second().certificate), fingerprint);
    EXPECT_EQ(TofuCertificateStore::preview(fingerprint), fingerprint.left(8) + QLatin1Char(':') +
                                                              fingerprint.mid(8, 8) + QStringLiteral("\u2026"));

    LogCapture log;
    // An unknown host gives an empty result, not an error; that is how a first connect is
    // recognised.
    EXPECT_FALSE(sync(pins->readPin(QStringLiteral("10.0.0.9"), 8729)));
    // Socket clients hand over a fingerprint themselves. It is stored under the same kind of key
    // as the others, and only the "v6" in the log line tells where it came from.
    pins->pinCert(QStringLiteral("10.0.0.9"), 8729, fingerprint);
    EXPECT_EQ(sync(pins->readPin(QStringLiteral("10.0.0.9"), 8729)), fingerprint);
    QCoreApplication::processEvents();
    EXPECT_EQ(vault().values().value(QStringLiteral("tofu_pin.10.0.0.9_8729")), fingerprint);
    EXPECT_TRUE(log.contains(QStringLiteral("[TOFU] v6 TOFU: Pinned 10.0.0.9:8729 \u2192 ")));
}
