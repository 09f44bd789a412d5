/*
 * Pins the JSON forms of cards, templates and service packages, and the ISO date text they carry.
 * Most tests read a model from JSON and compare its fields, or write it back and compare the text
 * exactly, so key order, explicit nulls and the form of numbers such as 5.0 count as part of the
 * format. Missing optional keys take defaults, whereas missing required keys and wrongly typed
 * values throw JsonFormatError. Unknown package type and tier names are the exception and fall
 * back to a default.
 */
#include "core/domain/cards/card_template.h"
#include "core/domain/cards/service_package.h"
#include "core/domain/cards/voucher.h"
#include "core/utils/clock.h"
#include "core/utils/dart_date_time.h"
#include "core/utils/json_fields.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kiv;
using Json = nlohmann::ordered_json;

namespace {

// The ordered JSON type iterates in insertion order, so comparing two of these lists checks the
// order of the keys as well as their presence.
std::vector<std::string> keysOf(const Json& j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A template as the console stores it, every key in its order.
const char* kStoredTemplate =
    R"({"id":"1735689600000","cardName":"Gold","cardType":3,"networkName":"Tessaro ISP","salePrice":5.0,)"
    R"("passwordType":"Numeric","passwordLength":8,"dataLimit":5,"dataUnit":"GB","totalValidity":30,)"
    R"("validityUnit":"Days","activePeriod":3,"activePeriodUnit":"hours","cardColor":4279969339,)"
    R"("backgroundImagePath":null,"pinField":{"x":0.5,"y":0.6,"fontSize":16.0,"color":4278190080},)"
    R"("priceField":{"x":0.15,"y":0.75,"fontSize":13.0,"color":4278190080},)"
    R"("validityField":{"x":0.75,"y":0.75,"fontSize":12.0,"color":4278190080},)"
    R"("uploadSpeed":"2M","downloadSpeed":"4M","isKivTemplate":false,"kivTemplateId":7})";

// Holds the keys a template can't be read without, and leaves the optional ones to their defaults.
// Each call parses a new value, so a test may add or erase keys without affecting another.
Json minimalTemplate()
{
    return Json::parse(R"({"id":"t1","cardName":"Gold","cardType":3,"passwordType":"Numeric","dataLimit":5,)"
                       R"("dataUnit":"GB","totalValidity":30,"activePeriod":3,"activePeriodUnit":"hours",)"
                       R"("cardColor":4279969339})");
}

}  // namespace

// The stored code can't be had by casting the enum: promotional is 4 although it is declared apart
// from that position. Both directions are checked, and an unknown code such as 9 gives no status
// instead of a guess.
TEST(VoucherModel, StatusCodesDifferFromDeclarationOrder)
{
    const std::pair<VoucherStatus, int> codes[] = {
        {VoucherStatus::available, 0}, {VoucherStatus::sold, 1},    {VoucherStatus::promotional, 4},
        {VoucherStatus::activated, 2}, {VoucherStatus::expired, 3}, {VoucherStatus::creditSale, 5}};
    for (const auto& [status, code] : codes) {
        EXPECT_EQ(voucherStatusCode(status), code) << voucherStatusName(status).toStdString();
        EXPECT_EQ(voucherStatusFromCode(code), status);
    }
    EXPECT_FALSE(voucherStatusFromCode(9).has_value());
}

// Unset fields are written as null and not left out. The price is set from the integer 5 but is
// written as 5.0, and the local creation time carries milliseconds and no zone suffix.
TEST(VoucherModel, FreshCardJsonHasEveryKeyInOrderWithNulls)
{
    Voucher v;
    v.id = v.username = v.password = QStringLiteral("12345678");
    v.profileId = QStringLiteral("t1");
    v.profileName = QStringLiteral("Gold");
    v.createdAt = DartDateTime::fromQDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)));
    v.batchName = QStringLiteral("BTCH_Gold_20250102_030405_0A1B2C3D");
    v.price = 5;
    v.sequenceNumber = 1;
    v.provisioningEngine = QStringLiteral("usermanager");
    EXPECT_EQ(v.toJson().dump(),
              R"({"id":"12345678","username":"12345678","password":"12345678","profileId":"t1",)"
              R"("profileName":"Gold","macAddress":null,"createdAt":"2025-01-02T03:04:05.006","expiryDate":null,)"
              R"("status":"available","assignedShopId":null,"batchName":"BTCH_Gold_20250102_030405_0A1B2C3D",)"
              R"("saleType":"none","price":5.0,"soldAt":null,"activatedAt":null,"lastSyncedAt":null,)"
              R"("sequenceNumber":1,"provisioningEngine":"usermanager"})");
}

// Comparing the dumped text, not the parsed values, also catches a reordered key or a price that
// loses its decimal. The colour is stored as a decimal number: 4279969339 is 0xFF1B263B.
TEST(CardTemplateModel, StoredTemplateRoundTripsToTheSameText)
{
    const CardTemplate t = CardTemplate::fromJson(Json::parse(kStoredTemplate));
    EXPECT_EQ(t.kivTemplateId, 7);
    EXPECT_EQ(t.cardColor, 0xFF1B263Bu);
    EXPECT_EQ(t.toJson().dump(), kStoredTemplate);
}

TEST(CardTemplateModel, LegacyCostAndMissingKeysTakeTheirDefaults)
{
    Json j = minimalTemplate();
    // The old key holds an integer and stands in for the absent salePrice, which is a double. It
    // is read but never written back, as the checks on the output show.
    j["cost"] = 5;
    // An explicit null counts as a missing key and gives the default length of 8, unlike the text
    // "8", which fails the read.
    j["passwordLength"] = nullptr;
    const CardTemplate t = CardTemplate::fromJson(j);
    EXPECT_EQ(t.salePrice, 5.0);
    EXPECT_EQ(t.passwordLength, 8);
    EXPECT_EQ(t.networkName, "Tessaro ISP");
    EXPECT_EQ(t.validityUnit, "Hours");
    EXPECT_EQ(t.uploadSpeed, "2M");
    EXPECT_EQ(t.downloadSpeed, "4M");
    EXPECT_EQ(t.pinField, (LayoutField{0.5, 0.6, 16, 0xFF000000}));
    EXPECT_EQ(t.priceField, (LayoutField{0.15, 0.75, 13, 0xFF000000}));
    EXPECT_EQ(t.validityField, (LayoutField{0.75, 0.75, 12, 0xFF000000}));
    EXPECT_FALSE(t.kivTemplateId.has_value());

    const Json out = t.toJson();
    // All 22 keys are written even though the input had about half of them, so a template read
    // from old data is stored in the full current form.
    EXPECT_EQ(out.size(), 22u);
    EXPECT_FALSE(out.contains("cost"));
    EXPECT_EQ(out["salePrice"].dump(), "5.0");
    EXPECT_EQ(keysOf(out), keysOf(Json::parse(kStoredTemplate)));
}

// The last three keys, salePrice, pinField and passwordLength, may be absent, but once present
// with a wrong type they fail the read too. A default never hides a damaged value.
TEST(CardTemplateModel, MissingOrMistypedRequiredKeysFailTheRead)
{
    const std::pair<const char*, Json> damage[] = {
        {"id", nullptr},        {"cardName", nullptr}, {"cardType", "3"},       {"dataLimit", 5.5},
        {"cardColor", "blue"},  {"passwordType", 1},   {"salePrice", "5"},      {"pinField", "x"},
        {"passwordLength", "8"}};
    // A null in the table means that the key is erased, not that null is stored under it. Each
    // round starts from an undamaged template, so one fault at a time causes the throw.
    for (const auto& [key, value] : damage) {
        Json j = minimalTemplate();
        if (value.is_null())
            j.erase(key);
        else
            j[key] = value;
        EXPECT_THROW(CardTemplate::fromJson(j), JsonFormatError) << key;
    }
}

TEST(CardTemplateModel, LayoutFieldDefaultsAndIdentity)
{
    EXPECT_EQ(LayoutField::fromJson(Json::object()), (LayoutField{0.5, 0.5, 14, 0xFF000000}));
    // The third argument is the colour, not the font size, so the size of 20 is carried over. An
    // argument without a value keeps the old member, here y at 0.2.
    const LayoutField moved = LayoutField{0.1, 0.2, 20, 1}.copyWith(0.3, std::nullopt, 0xFFFFFFFF);
    EXPECT_EQ(moved, (LayoutField{0.3, 0.2, 20, 0xFFFFFFFF}));

    // Two templates are equal when their ids match, whatever their other fields say, and the hash
    // must agree for unordered containers to work. To detect an edited template, compare its JSON
    // text or fields instead of using ==.
    CardTemplate a = CardTemplate::fromJson(minimalTemplate()), b = a;
    b.cardName = QStringLiteral("Silver");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CardTemplate>()(a), std::hash<CardTemplate>()(b));
    b.id = QStringLiteral("t2");
    EXPECT_FALSE(a == b);
}

// Null text means an empty list, but malformed text throws. An entry that lacks required keys also
// fails the whole list, so a caller never gets a shortened list that could be saved over the full
// one.
TEST(CardTemplateModel, StoredListIsReadWholeOrNotAtAll)
{
    EXPECT_TRUE(CardTemplate::listFromJsonText(QString()).empty());
    const QString two = CardTemplate::listToJsonText(
        {CardTemplate::fromJson(minimalTemplate()), CardTemplate::fromJson(Json::parse(kStoredTemplate))});
    const auto back = CardTemplate::listFromJsonText(two);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(CardTemplate::listToJsonText(back), two);
    EXPECT_THROW(CardTemplate::listFromJsonText(QStringLiteral("{not json")), JsonFormatError);
    EXPECT_THROW(CardTemplate::listFromJsonText(QStringLiteral("[{\"id\":\"x\"}]")), JsonFormatError);
}

TEST(ServicePackageModel, IdAndNameAloneGiveTheDefaults)
{
    // With createdAt missing, the package takes the current time, so the clock is frozen to make
    // it predictable. The clock is a local object, so the global pointer to it is reset right
    // after the read, before any check.
    FakeClock clock(1'735'689'600'123);
    setClock(&clock);
    const ServicePackage p = ServicePackage::fromJson(Json::parse(R"({"id":"p1","packageName":"Basic"})"));
    setClock(nullptr);
    EXPECT_EQ(p.packageType, PackageType::monthly);
    EXPECT_EQ(p.tier, PackageTier::standard);
    EXPECT_EQ(p.dataAllowance, 10);
    EXPECT_EQ(p.dataUnit, "GB");
    EXPECT_EQ(p.timeLimit, 30);
    EXPECT_EQ(p.timeUnit, "Days");
    EXPECT_EQ(p.uploadSpeed, "1M");
    EXPECT_EQ(p.downloadSpeed, "2M");
    EXPECT_EQ(p.price, 10.0);
    EXPECT_EQ(p.passwordType, "Alphanumeric");
    EXPECT_EQ(p.passwordLength, 8);
    EXPECT_TRUE(p.isActive);
    EXPECT_FALSE(p.isSyncedToRouter);
    EXPECT_FALSE(p.lastSyncedAt.has_value());
    // The clock counts milliseconds and the date microseconds, hence the three extra zeros. The
    // false flag marks a local time, not UTC.
    EXPECT_EQ(p.createdAt, DartDateTime(1'735'689'600'123'000, false));

    const Json out = p.toJson();
    EXPECT_EQ(out.size(), 28u);
    EXPECT_EQ(out["createdAt"], p.createdAt.toIso8601String().toStdString());
    EXPECT_EQ(out["price"].dump(), "10.0");
}

// A name that doesn't match exactly, "Daily" or "yearly" for instance, becomes monthly or standard
// without an error. Renaming an enum value would therefore silently change stored packages. The
// display labels are separate texts: "VIP" is shown but can't be read back.
TEST(ServicePackageModel, EnumNamesAreCaseSensitive)
{
    const struct {
        const char* type;
        const char* tier;
        PackageType wantType;
        PackageTier wantTier;
    } cases[] = {
        {"daily", "vip", PackageType::daily, PackageTier::vip},
        {"Daily", "VIP", PackageType::monthly, PackageTier::standard},
        {"custom", "premium", PackageType::custom, PackageTier::premium},
        {"yearly", "gold", PackageType::monthly, PackageTier::standard},
    };
    for (const auto& c : cases) {
        Json j = {{"id", "p"}, {"packageName", "n"}, {"packageType", c.type}, {"tier", c.tier}};
        const ServicePackage p = ServicePackage::fromJson(j);
        EXPECT_EQ(p.packageType, c.wantType) << c.type;
        EXPECT_EQ(p.tier, c.wantTier) << c.tier;
    }
    EXPECT_EQ(packageTierLabel(PackageTier::vip), "VIP");
    EXPECT_EQ(packageTypeLabel(PackageType::weekly), "Weekly");
    EXPECT_EQ(packageTierColor(PackageTier::premium), 0xFF6A0DADu);
}

// The two dates cover both written forms: local time with six fraction digits, and UTC with three
// digits and a Z. Each must survive unchanged.
TEST(ServicePackageModel, FullPackageRoundTripsToTheSameText)
{
    const std::string stored =
        R"({"id":"p1","packageName":"VIP Month","packageType":"weekly","tier":"vip","dataAllowance":50,)"
        R"("dataUnit":"GB","timeLimit":7,"timeUnit":"Days","uploadSpeed":"5M","downloadSpeed":"10M","maxCallers":2,)"
        R"("price":15.0,"passwordType":"Numeric","passwordLength":10,"cardColor":4292128567,"isActive":false,)"
        R"("createdAt":"2025-03-04T05:06:07.123456","totalGenerated":40,"isSyncedToRouter":true,)"
        R"("lastSyncedAt":"2025-03-05T01:02:03.000Z","routerLimitationId":"*1","routerProfileId":"*2",)"
        R"("framedIpv6Prefix":null,"ipv6Pool":"pool6","delegatedIpv6Prefix":null,"activeWeekdays":"mon,tue",)"
        R"("activeFromTime":"08:00","activeTillTime":null})";
    const ServicePackage p = ServicePackage::fromJson(Json::parse(stored));
    EXPECT_EQ(p.toJson().dump(), stored);

    Json integerPrice = Json::parse(stored);
    // An integer price is accepted and comes out as 15.0, so the text matches the stored form
    // again.
    integerPrice["price"] = 15;
    EXPECT_EQ(ServicePackage::fromJson(integerPrice).toJson().dump(), stored);
}

// Only the id and the name are required. The other cases show that types are not converted: the
// text "10" is no price and 1 is no boolean. An unreadable date fails as well, instead of taking
// the current time as a missing one does.
TEST(ServicePackageModel, DamagedPackagesFailTheRead)
{
    const Json damaged[] = {
        Json::parse(R"({"id":"p1"})"),
        Json::parse(R"({"packageName":"n"})"),
        Json::parse(R"({"id":"p1","packageName":"n","price":"10"})"),
        Json::parse(R"({"id":"p1","packageName":"n","isActive":1})"),
        Json::parse(R"({"id":"p1","packageName":"n","createdAt":"yesterday"})"),
        Json::parse(R"(["id","p1"])"),
    };
    for (const Json& j : damaged)
        EXPECT_THROW(ServicePackage::fromJson(j), JsonFormatError) << j.dump();
}

TEST(DartDateTimeText, ParsesAndWritesTheIsoForms)
{
    const QDateTime localNoon(QDate(2025, 1, 1), QTime(12, 0));
    // Text without a zone is local time, so the expected instant is worked out with Qt on the
    // machine running the test and holds in any time zone.
    const std::int64_t noonUs = localNoon.toMSecsSinceEpoch() * 1000;
    // A zone offset is applied and the result kept as UTC: 12:30 at +02:30 and 05:00 at -0500 are
    // both 10:00Z. Three fraction digits are written unless microseconds remain, and then six. The
    // last case lies one microsecond before the epoch, where division rounding towards zero would
    // give the wrong second.
    const struct {
        const char* text;
        std::int64_t us;
        bool utc;
        const char* written;
    } cases[] = {
        {"2025-01-01T12:00:00.000", noonUs, false, "2025-01-01T12:00:00.000"},
        {"2025-01-01 12:00", noonUs, false, "2025-01-01T12:00:00.000"},
        {"20250101T120000.5", noonUs + 500'000, false, "2025-01-01T12:00:00.500"},
        {"2025-01-01T12:00:00.000001", noonUs + 1, false, "2025-01-01T12:00:00.000001"},
        {"2025-01-01T10:00:00Z", 1'735'725'600'000'000, true, "2025-01-01T10:00:00.000Z"},
        {"2025-01-01T12:30:00+02:30", 1'735'725'600'000'000, true, "2025-01-01T10:00:00.000Z"},
        {"2025-01-01T05:00:00-0500", 1'735'725'600'000'000, true, "2025-01-01T10:00:00.000Z"},
        {"1969-12-31T23:59:59.999999Z", -1, true, "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto& c : cases) {
        const auto parsed = DartDateTime::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.us) << c.text;
        EXPECT_EQ(parsed->isUtc(), c.utc) << c.text;
        EXPECT_EQ(parsed->toIso8601String().toStdString(), c.written) << c.text;
    }
    // A day or hour out of range is refused and not carried over, so 30 February doesn't become 2
    // March.
    for (const char* bad : {"", "2025-13-01", "2025-02-30", "01/02/2025", "2025-01-01T25:00", "2025-01-01Tnoon"})
        EXPECT_FALSE(DartDateTime::parse(QString::fromLatin1(bad)).has_value()) << bad;
}
