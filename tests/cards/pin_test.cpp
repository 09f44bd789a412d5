/*
 * Checks card PINs from the bottom up: key derivation, the stored hash record, then whole batches.
 * OpenSSL is the independent reference for derived keys, so the kernels are not merely compared
 * with each other. Batch tests pass a type, a length, a count and the names already in use, either
 * straight to generate() or through the worker with dispatch(); the last test runs draw() and
 * hash() as separate steps. The selected PBKDF2 kernel is shared state, so code that switches it
 * has to put it back.
 */
#include "core/security/pbkdf2_sha256.h"
#include "core/security/pin_hash.h"
#include "core/utils/state_error.h"
#include "core/utils/worker_job.h"
#include "features/cards/services/pin_batch_generator.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <regex>

#include <QRegularExpression>
#include <QSet>

#include <openssl/evp.h>

using namespace kiv;

namespace {

QByteArray opensslPbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    // The length counts bytes. The buffer starts uninitialised and OpenSSL fills it, which is why
    // its return value of 1 is checked.
    QByteArray key(length, Qt::Uninitialized);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                                EVP_sha256(), length, reinterpret_cast<unsigned char*>(key.data())),
              1);
    return key;
}

// Runs a block on every code path this processor has (portable, SHA instructions, AVX-512).
template <typename F>
void onEveryCodePath(F&& body)
{
    // Noted here and set again after the loop, so that later tests run with the kernel selected on
    // entry. A failed ASSERT inside body leaves only that lambda, so the restore still happens.
    const Pbkdf2Sha256::Kernel fastest = Pbkdf2Sha256::kernel();
    for (const Pbkdf2Sha256::Kernel kernel : Pbkdf2Sha256::availableKernels()) {
        SCOPED_TRACE(Pbkdf2Sha256::kernelName(kernel).toStdString());
        Pbkdf2Sha256::setKernel(kernel);
        body();
    }
    Pbkdf2Sha256::setKernel(fastest);
}

QStringList fourDigitNamesExcept(const QSet<QString>& free)
{
    QStringList names;
    for (int i = 0; i < 10000; ++i) {
        // Padded to four digits, so 7 becomes "0007"; without the zeros the name would have
        // another length and block no four-digit PIN.
        const QString name = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        if (!free.contains(name))
            names << name;
    }
    return names;
}

}  // namespace

TEST(Pbkdf2, MatchesOpenSsl)
{
    const QByteArray long64(64, 'k'), long65(65, 'k'), long100(100, 'q');
    // The sizes sit on block edges. HMAC-SHA256 uses a 64-byte password as it is but hashes one of
    // 65 bytes first. PBKDF2 adds a 4-byte block number to the salt: 60 + 4 fills a 64-byte block
    // and pushes the padding into the next, while 119 + 4 plus padding needs a third. An output of
    // 33 bytes takes one byte from a second 32-byte block, and 1 cuts the first short.
    const struct {
        QByteArray password;
        QByteArray salt;
        int iterations;
        int length;
    } cases[] = {
        {"passwd", "salt", 1, 64},         {"12345678", QByteArray(16, '\x01'), 10000, 32},
        {"", "salt", 2, 32},               {long64, "s", 3, 33},
        {long65, QByteArray(60, 'x'), 5, 32}, {long100, QByteArray(), 1000, 1},
        {"ABCD", QByteArray(119, 'y'), 2, 96},
    };
    onEveryCodePath([&] {
        for (const auto& c : cases)
            EXPECT_EQ(Pbkdf2Sha256::derive(c.password, c.salt, c.iterations, c.length),
                      opensslPbkdf2(c.password, c.salt, c.iterations, c.length))
                << c.password.size() << " " << c.salt.size() << " " << c.iterations << " " << c.length;
    });
    EXPECT_THROW(Pbkdf2Sha256::derive("x", "y", 0), std::invalid_argument);
}

TEST(Pbkdf2, SideBySideKeysEqualSingleKeys)
{
    std::vector<Pbkdf2Sha256::Job> all;
    std::vector<QByteArray> expected;
    for (int i = 0; i < 45; ++i) {
        // Each job has its own password and salt, so a key that comes out of the wrong lane shows
        // up as a mismatch.
        all.push_back({QByteArray::number(1000 + i), QByteArray(16, char(i))});
        expected.push_back(opensslPbkdf2(all.back().password, all.back().salt, 777, 32));
    }
    onEveryCodePath([&] {
        // Full groups of lanes, a rest that fills part of a group, a rest taken one by one.
        for (const std::size_t count : {std::size_t(2), std::size_t(11), std::size_t(16), std::size_t(45)}) {
            // A prefix of the full list, so expected[i] stays the right key for jobs[i]. With 16
            // lanes, 45 jobs make two full groups and a rest of 13.
            const std::vector<Pbkdf2Sha256::Job> jobs(all.begin(), all.begin() + std::ptrdiff_t(count));
            const auto keys = Pbkdf2Sha256::deriveBlocks(jobs, 777);
            ASSERT_EQ(keys.size(), count);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(keys[i], expected[i]) << count << " keys, key " << i;
        }
    });
}

TEST(PinHash, RecordVerifiesAgainstOpenSslAndRejectsOthers)
{
    const QString record = PinHash::hashPin(QStringLiteral("AB12CD34"));
    const QStringList parts = record.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2");
    EXPECT_EQ(parts[1], "10000");
    // Base64 turns 16 salt bytes into 24 characters and 32 key bytes into 44, padding included.
    EXPECT_EQ(parts[2].size(), 24);
    EXPECT_EQ(parts[3].size(), 44);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()), opensslPbkdf2("AB12CD34", salt, 10000, 32));

    EXPECT_TRUE(PinHash::verify(QStringLiteral("AB12CD34"), record));
    EXPECT_NE(PinHash::hashPin(QStringLiteral("AB12CD34")), record);  // a fresh salt each time
    // Swaps the first character of the key part for one that surely differs: A becomes B, anything
    // else becomes A. The record stays well formed but its first key byte changes.
    const QString flipped = parts[0] + '$' + parts[1] + '$' + parts[2] + '$'
        + (parts[3][0] == 'A' ? QStringLiteral("B") : QStringLiteral("A")) + parts[3].mid(1);
    for (const QString& bad : {QStringLiteral("AB12CD35"), QString()})
        EXPECT_FALSE(PinHash::verify(bad, record));
    // Damaged records must give false, not an exception: a changed key, a missing part, an unknown
    // scheme, zero iterations (which derive() refuses by throwing) and a salt that is not Base64.
    for (const QString& bad : {flipped, QStringLiteral("pbkdf2$10000$abc"), QStringLiteral("sha1$10000$AAAA$AAAA"),
                               QStringLiteral("pbkdf2$0$") + parts[2] + '$' + parts[3],
                               QStringLiteral("pbkdf2$10000$!!$") + parts[3]})
        EXPECT_FALSE(PinHash::verify(QStringLiteral("AB12CD34"), bad)) << bad.toStdString();
}

TEST(PinBatch, AlphabetsAndSearchSpaces)
{
    // The space is the alphabet size to the power of the length, held at kSearchSpaceCap: 36^4 =
    // 1,679,616, and length 0 gives 1. Since 10^60 does not fit 64 bits, the cap must take hold
    // before the product overflows. Type names are case-sensitive, so "numeric" gets the
    // alphanumeric set.
    const struct {
        const char* type;
        int length;
        const char* alphabet;
        std::int64_t space;
    } cases[] = {
        {"Numeric", 4, "0123456789", 10'000},
        {"Numeric", 0, "0123456789", 1},
        {"Alphabetical", 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 141'167'095'653'376},
        {"Alphabetical", 11, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", PinBatchGenerator::kSearchSpaceCap},
        {"Alphanumeric", 8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 2'821'109'907'456},
        {"Alphanumeric", 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", PinBatchGenerator::kSearchSpaceCap},
        {"numeric", 4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1'679'616},
        {"Numeric", 60, "0123456789", PinBatchGenerator::kSearchSpaceCap},
    };
    for (const auto& c : cases) {
        const QString alphabet = PinBatchGenerator::alphabetFor(QString::fromLatin1(c.type));
        EXPECT_EQ(alphabet.toStdString(), c.alphabet) << c.type;
        EXPECT_EQ(PinBatchGenerator::searchSpace(int(alphabet.size()), c.length), c.space) << c.type << c.length;
    }
}

TEST(PinBatch, PinsAreUniqueOfTheAlphabetAndHashed)
{
    const struct {
        const char* type;
        int length;
        const char* pattern;
    } cases[] = {{"Numeric", 6, "^[0-9]{6}$"}, {"Alphabetical", 5, "^[A-Z]{5}$"}, {"Alphanumeric", 8, "^[A-Z0-9]{8}$"}};
    for (const auto& c : cases) {
        const auto records = PinBatchGenerator::generate({QString::fromLatin1(c.type), c.length, 40, {}});
        ASSERT_EQ(records.size(), 40u);
        QSet<QString> seen;
        const QRegularExpression re(QString::fromLatin1(c.pattern));
        for (const PinRecord& r : records) {
            EXPECT_TRUE(re.match(r.username).hasMatch()) << r.username.toStdString();
            EXPECT_EQ(r.password, r.username);
            EXPECT_TRUE(r.hashedPin.startsWith(QLatin1String("pbkdf2$10000$")));
            seen.insert(r.username);
        }
        EXPECT_EQ(seen.size(), 40);
        // Only the last record is verified, as each check runs another 10,000 iterations.
        EXPECT_TRUE(PinHash::verify(records.back().username, records.back().hashedPin));
    }
    // A count of 0 is a valid request with an empty result, unlike the lengths refused below.
    EXPECT_TRUE(PinBatchGenerator::generate({QStringLiteral("Numeric"), 4, 0, {}}).empty());

    // A PIN of no characters would make cards anyone can open: refused, also through the worker.
    for (int length : {0, -3}) {
        EXPECT_THROW(PinBatchGenerator::generate({QStringLiteral("Numeric"), length, 5, {}}), std::invalid_argument)
            << length;
        EXPECT_THROW(test::sync(PinBatchGenerator::dispatch({QStringLiteral("Numeric"), length, 5, {}})),
                     std::invalid_argument)
            << length;
    }
}

TEST(PinBatch, StoredNamesOfTheSameLengthAreNeverDrawn)
{
    // Half of the four-digit space is taken, so every draw has even odds: the run can only fail
    // by the engine drawing a stored name, never by bad luck against the candidate limit.
    QSet<QString> free;
    for (int i = 5000; i < 10000; ++i)
        free.insert(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    QStringList existing = fourDigitNamesExcept(free);
    // The names 5042X and 504 resemble the free PIN 5042 but must not block it.
    existing << QStringLiteral("0001") << QStringLiteral("5042X") << QStringLiteral("504");  // repeats, other lengths
    const auto records = PinBatchGenerator::generate({QStringLiteral("Numeric"), 4, 300, existing});
    ASSERT_EQ(records.size(), 300u);
    QSet<QString> drawn;
    for (const PinRecord& r : records) {
        EXPECT_TRUE(free.contains(r.username)) << r.username.toStdString();
        drawn.insert(r.username);
    }
    EXPECT_EQ(drawn.size(), 300);

    // A name of another length never blocks a PIN, even as its prefix.
    const auto one = PinBatchGenerator::generate(
        {QStringLiteral("Numeric"), 1, 1, {"0", "1", "2", "3", "4", "5x", "55", "6789"}});
    // Only 0 to 4 have length 1, so 5 to 9 stay open although 5x, 55 and 6789 begin with two of
    // them.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(QStringList({"5", "6", "7", "8", "9"}).contains(one[0].username)) << one[0].username.toStdString();
}

TEST(PinBatch, ExhaustedSpaceFailsWithItsMessageThroughTheWorker)
{
    const QSet<QString> free = {QStringLiteral("0000"), QStringLiteral("2500"), QStringLiteral("5000"),
                                QStringLiteral("7500"), QStringLiteral("9999")};
    // Leaves 10,000 - 5 = 9995 names in use, so a request for 10 PINs cannot be met.
    QStringList existing = fourDigitNamesExcept(free);
    existing << existing.mid(0, 100);  // repeated names count once
    try {
        test::sync(PinBatchGenerator::dispatch({QStringLiteral("Numeric"), 4, 10, existing}));
        FAIL() << "expected the exhaustion error";
    } catch (const StateError& e) {
        // Each PIN gets 4 x 10,000 candidates, so the last free names are found only almost
        // always: the count of this batch is 5 nearly every time, and never more.
        const std::string text = e.message().toStdString();
        std::smatch m;
        // The whole message has to match. The list holds 10,095 entries by now, yet 9995 must be
        // reported; only the count for this batch may vary.
        ASSERT_TRUE(std::regex_match(
            text, m,
            std::regex("PIN space mathematically exhausted: nearly all 10000 unique PINs for type=\"Numeric\" "
                       "length=4 are likely used \\(9995 existing \\+ ([0-5]) this batch\\)\\. Increase PIN length or "
                       "switch to Alphanumeric type\\.")))
            << text;
    }
}

TEST(PinBatch, DrawnPinsHashedOverThePoolKeepTheirOrderAndVerify)
{
    // A count that is no multiple of any task size, hashed while other pool work is queued after it.
    auto drawn = std::make_shared<const DrawnPins>(PinBatchGenerator::draw({QStringLiteral("Alphanumeric"), 8, 37, {}}));
    ASSERT_EQ(drawn->pins.size(), 37u);
    // A QCoro task starts when it is called, so hashing is under way before the next job is
    // queued. The pins and salts are shared as const, so pool threads can read them without a
    // lock.
    QCoro::Task<std::vector<PinRecord>> hashing = PinBatchGenerator::hash(drawn);
    const QString later = test::sync(runWorkerJob([] { return QStringLiteral("ran"); }));
    EXPECT_EQ(later, QStringLiteral("ran"));
    // A task can be moved but not copied. Its result is collected only now, after the later job
    // has returned.
    const std::vector<PinRecord> records = test::sync(std::move(hashing));
    ASSERT_EQ(records.size(), drawn->pins.size());
    // Parts of the batch may finish in any order, so record i must still belong to pin i. Finding
    // salt i in it shows that the pair drawn together was also hashed together.
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].username, drawn->pins[i]);
        EXPECT_EQ(records[i].password, drawn->pins[i]);
        EXPECT_TRUE(records[i].hashedPin.contains(QString::fromLatin1(drawn->salts[i].toBase64())));
        EXPECT_TRUE(PinHash::verify(drawn->pins[i], records[i].hashedPin)) << i;
    }
}
