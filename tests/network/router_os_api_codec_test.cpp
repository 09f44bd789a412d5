/*
 * Checks the codec for length-prefixed router sentences and the buffer that collects them from
 * partial reads. Most tests go both ways: words are encoded to bytes, the bytes are compared or
 * cut, and extraction must give the same words and the number of bytes used. The reply test starts
 * from sentences already split into words and checks how rows, failures and attributes are picked
 * out. The buffer test feeds encoded bytes in pieces, and its expected offsets rest on the exact
 * encoded sizes.
 */
#include "core/network/api_receive_buffer.h"
#include "core/network/router_os_api_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kiv;

namespace {
// Bytes are written as hex because a zero byte inside a plain C string would end it early.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The semicolon after each row keeps "no rows" ("") apart from one row without attributes ("{};").
QString rowsText(const RouterRows& rows)
{
    QString out;
    for (const RouterRow& row : rows)
        out += QString::fromStdString(row.dump()) + QLatin1Char(';');
    return out;
}
}  // namespace

TEST(RouterOsApiCodecTest, LengthPrefixesAtTheBordersEncodeAndReadBack)
{
    struct Case {
        std::int64_t length;
        const char* prefix;
    };
    // Each pair of neighbours sits on a border where the prefix grows by a byte: 0x7F fits in one,
    // 0x80 needs two. The marker bits are merged into the length, so 300 = 0x012C becomes 0x8000 |
    // 0x012C = 812c.
    const Case cases[] = {
        {0, "00"},         {0x7F, "7f"},           {0x80, "8080"},         {300, "812c"},
        {0x3FFF, "bfff"},  {0x4000, "c04000"},     {0x1FFFFF, "dfffff"},   {0x200000, "e0200000"},
        {0xFFFFFFF, "efffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray prefix = RouterOsApiCodec::encodeLength(c.length);
        EXPECT_EQ(prefix.toHex(), QByteArray(c.prefix));
        if (c.length == 0 || c.length > 0x200000)
            continue;  // zero ends a sentence; 256 MiB is too much for a test
        // Back: a sentence with one word of that length reads as exactly that word.
        const QByteArray word(c.length, 'w');
        const QByteArray sentence = prefix + word + '\0';
        const auto read = RouterOsApiCodec::tryExtractSentence(sentence);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->words.size(), 1);
        EXPECT_EQ(read->words.front().size(), c.length);
        // The count covers prefix, word and closing zero: for length 0x80 that is 2 + 128 + 1 =
        // 131.
        EXPECT_EQ(read->consumed, sentence.size());
        EXPECT_EQ(RouterOsApiCodec::encodeSentence({QString::fromLatin1(word)}), sentence);
    }
    // The largest word is only announced: the buffer holds its prefix and a few bytes.
    EXPECT_FALSE(RouterOsApiCodec::tryExtractSentence(hex("efffffff") + "abc"));

    // 0x10000000 is the first length past the limit. The type is 64-bit so that 0xFFFFFFFF stays a
    // large positive number.
    for (const std::int64_t tooLong : {std::int64_t(0x10000000), std::int64_t(0xFFFFFFFF)}) {
        try {
            RouterOsApiCodec::encodeLength(tooLong);
            // Reached only when nothing was thrown; an exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << "encoded " << tooLong;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Word too long: " + std::to_string(tooLong) + " bytes (max 0x0FFFFFFF)");
        }
    }
}

TEST(RouterOsApiCodecTest, SentencesCountUtf8Bytes)
{
    EXPECT_EQ(RouterOsApiCodec::encodeSentence({}).toHex(), QByteArray("00"));
    // The explicit size 6 is the length byte plus five characters. The \x05 escape ends at the
    // slash, which is not a hex digit.
    EXPECT_EQ(RouterOsApiCodec::encodeSentence({QStringLiteral("/quit")}), QByteArray("\x05/quit", 6) + '\0');
    // One letter, two bytes: the prefix says 2.
    EXPECT_EQ(RouterOsApiCodec::encodeSentence({QStringLiteral("\u00e9")}).toHex(), QByteArray("02c3a900"));
    // 100 Arabic letters are 200 bytes: a two-byte prefix.
    const QString arabic(100, QChar(0x0628));
    const QByteArray encoded = RouterOsApiCodec::encodeSentence({QStringLiteral("=comment=") + arabic});
    // 209 is 0xD1, hence 80d1. Counting letters instead would give 9 + 100 = 109, a one-byte
    // prefix 6d, and the reader would stop inside the word.
    EXPECT_EQ(encoded.left(2).toHex(), QByteArray("80d1"));  // 9 + 200 = 209
    const auto read = RouterOsApiCodec::tryExtractSentence(encoded);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->words, QStringList{QStringLiteral("=comment=") + arabic});
}

TEST(RouterOsApiCodecTest, ACutBufferYieldsNothingUntilTheRestArrives)
{
    // A word with a two-byte prefix and one with multi-byte letters.
    const QStringList firstRead = {QStringLiteral("!re"), QStringLiteral("=name=") + QString(200, QLatin1Char('n')),
                                   QStringLiteral("=comment=\u0628\u00e9")};
    const QStringList second = {QStringLiteral("!done")};
    // 227 bytes: 1 + 3 for the first word, 2 + 206 for the second, 1 + 13 for the third, and the
    // final zero. The loop below thus runs from an empty buffer to one that lacks only that zero.
    const QByteArray a = RouterOsApiCodec::encodeSentence(firstRead);
    const QByteArray b = RouterOsApiCodec::encodeSentence(second);
    const QByteArray both = a + b;

    // Cut anywhere inside the first sentence: a prefix, a word, before the final zero.
    for (qsizetype cut = 0; cut < a.size(); ++cut)
        ASSERT_FALSE(RouterOsApiCodec::tryExtractSentence(both.left(cut))) << "cut at " << cut;
    const auto one = RouterOsApiCodec::tryExtractSentence(both);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->words, firstRead);
    EXPECT_EQ(one->consumed, a.size());
    // The second one read from where the first ended, also when cut.
    EXPECT_FALSE(RouterOsApiCodec::tryExtractSentence(both.left(both.size() - 1), one->consumed));
    const auto two = RouterOsApiCodec::tryExtractSentence(both, one->consumed);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->words, second);
    // The count is relative to the start offset: 7 bytes here, not 234. A caller has to add it to
    // the offset to move on.
    EXPECT_EQ(two->consumed, b.size());
    // An offset right at the end is valid input and simply yields nothing.
    EXPECT_FALSE(RouterOsApiCodec::tryExtractSentence(both, both.size()));
}

TEST(RouterOsApiCodecTest, ReadsEveryPrefixFormAndOddBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList words;
        qsizetype consumed;
    };
    // The reader accepts longer prefixes than the encoder would choose, and a zero length ends the
    // sentence in whatever form it comes. Consumed counts the real prefix bytes: 5 + 3 + 1 = 9 for
    // the five-byte forms, 1 + 3 + 2 = 6 with a two-byte zero. A bad UTF-8 byte becomes U+FFFD
    // while its neighbours survive.
    const Case cases[] = {
        {"five-byte F0", hex("f000000003") + "abc" + hex("00"), {QStringLiteral("abc")}, 9},
        {"five-byte F8", hex("f800000003") + "abc" + hex("00"), {QStringLiteral("abc")}, 9},
        {"two-byte zero ends it", hex("03") + "abc" + hex("8000"), {QStringLiteral("abc")}, 6},
        {"four-byte zero ends it", hex("03") + "abc" + hex("e0000000"), {QStringLiteral("abc")}, 8},
        {"lone zero", hex("00"), {}, 1},
        {"malformed UTF-8", hex("03") + hex("61ff62") + hex("00"), {QStringLiteral("a\ufffdb")}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra bytes show that reading stops at the terminator and leaves what follows
        // uncounted.
        const auto read = RouterOsApiCodec::tryExtractSentence(c.bytes + "trailing");
        // For the lone zero this still holds: a sentence without words is a result, unlike an
        // incomplete buffer.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->words, c.words);
        EXPECT_EQ(read->consumed, c.consumed);
    }
}

TEST(RouterOsApiCodecTest, RepliesGiveRowsFailuresAndAttributes)
{
    const QStringList done = {QStringLiteral("!done")};
    struct Case {
        const char* name;
        ApiReply reply;
        QString rows;
        bool error;
        // The fallback text is expected even for replies without a failure, so the message alone
        // does not tell that something went wrong; isError does.
        QString message;
    };
    // Rows after "!done" are ignored. In a row, the value starts after the second equals sign, so
    // "=comment=a=b" gives "a=b". A repeated name keeps its first position but takes the last
    // value, an empty value is kept, and words without a second equals sign are dropped.
    const Case cases[] = {
        {"rows up to !done",
         {{"!re", "=name=A"}, {"!re", "=name=B"}, done, {"!re", "=name=C"}},
         R"({"name":"A"};{"name":"B"};)",
         false,
         "Unknown router error"},
        {"attribute words",
         {{"!re", "=.id=*1A", "=name=ABC123", "=comment=a=b", "=disabled", "=note=", "=name=XYZ", "plain"}, done},
         R"({".id":"*1A","name":"XYZ","comment":"a=b","note":""};)",
         false,
         "Unknown router error"},
        {"a row without attributes", {{"!re"}, done}, "{};", false, "Unknown router error"},
        {"!empty before !done", {{"!empty"}, done}, "", false, "Unknown router error"},
        {"trap then done", {{"!trap", "=category=0", "=message=no such item"}, done}, "", true, "no such item"},
        {"fatal with a bare reason", {{"!fatal", "session terminated on request"}}, "", true, "Unknown router error"},
        {"message of the first failure that has one",
         {{"!trap"}, {"!trap", "=message=second"}, done},
         "",
         true,
         "second"},
        {"empty reply", {}, "", false, "Unknown router error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsText(RouterOsApiCodec::rows(c.reply)), c.rows);
        EXPECT_EQ(RouterOsApiCodec::isError(c.reply), c.error);
        EXPECT_EQ(RouterOsApiCodec::errorMessage(c.reply), c.message);
    }

    const QString challenge = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Attributes are found in the "!done" sentence as well as in "!re" rows.
    const ApiReply login = {{"!done", QStringLiteral("=ret=") + challenge}};
    EXPECT_EQ(RouterOsApiCodec::attr(login, QStringLiteral("ret")), challenge);
    EXPECT_EQ(RouterOsApiCodec::attr({{"!re", "=version=6.49.10 (long-term)"}, done}, QStringLiteral("version")),
              QStringLiteral("6.49.10 (long-term)"));
    // The whole name must match: "version" is only the beginning of "versions".
    EXPECT_FALSE(RouterOsApiCodec::attr({{"!re", "=versions=2"}, done}, QStringLiteral("version")));
    EXPECT_FALSE(RouterOsApiCodec::attr({}, QStringLiteral("ret")));
}

TEST(ApiReceiveBufferTest, TakesSentencesAcrossReadsAndCompactsOnlyWhenWorthIt)
{
    ApiReceiveBuffer buffer;
    // 14 bytes: 1 + 3, then 1 + 8, then the zero. The first five hold the "!re" word and the
    // length of the next word, so the first drain must keep them and return nothing.
    const QByteArray row = RouterOsApiCodec::encodeSentence({QStringLiteral("!re"), QStringLiteral("=name=u1")});
    const QByteArray done = RouterOsApiCodec::encodeSentence({QStringLiteral("!done")});

    // Split in the middle of a word; an empty sentence between the two is skipped.
    buffer.append(row.left(5));
    EXPECT_TRUE(buffer.drain().empty());
    buffer.append(row.mid(5) + QByteArray(1, '\0') + done);
    const std::vector<QStringList> taken = buffer.drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], (QStringList{QStringLiteral("!re"), QStringLiteral("=name=u1")}));
    EXPECT_EQ(taken[1], QStringList{QStringLiteral("!done")});
    EXPECT_EQ(buffer.size(), 0);  // all taken: emptied
    EXPECT_EQ(buffer.readOffset(), 0);

    // A tail stays: the consumed bytes are kept while they are few or less than half.
    const QByteArray big = RouterOsApiCodec::encodeSentence({QString(70'000, QLatin1Char('x'))});
    const QByteArray next = RouterOsApiCodec::encodeSentence({QString(200'000, QLatin1Char('y'))});
    struct Case {
        const char* name;
        QByteArray complete;
        qsizetype tail;
        bool compacted;
    };
    // With its three-byte prefix and final zero, the big sentence takes 70,004 bytes. With a tail
    // of 3 that is over 65,536 and over half of 70,007, so it is dropped; with a tail of 80,000 it
    // is under half of 150,004 and stays. The 14-byte row is over half of its 17 bytes but far too
    // small to be worth moving the tail.
    const Case cases[] = {
        {"few consumed bytes", row, 3, false},
        {"over 64 KiB and over half", big, 3, true},
        {"over 64 KiB but under half", big, 80'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiReceiveBuffer b;
        b.append(c.complete + next.left(c.tail));
        EXPECT_EQ(b.drain().size(), 1u);
        EXPECT_EQ(b.readOffset(), c.compacted ? 0 : c.complete.size());
        // The size includes consumed bytes that are still held, so it exceeds the unread tail
        // unless the buffer was compacted.
        EXPECT_EQ(b.size(), c.compacted ? c.tail : c.complete.size() + c.tail);
        // The rest of the cut sentence still reads whole.
        b.append(next.mid(c.tail));
        // Works only if reading resumes at the right place: at the kept offset, or at 0 once the
        // tail has moved to the front.
        const std::vector<QStringList> rest = b.drain();
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(rest.front().front().size(), 200'000);
        EXPECT_EQ(b.size(), 0);
    }
}
