// A phone's card changes on the PC: compare-and-set, or a reassignment, or a conflict.

#include "lan_sync_devices.h"

using namespace kiv;
using namespace kiv::test;

namespace {

constexpr std::int64_t kNowMs = 1'710'000'000'000;

void push(Device& pc, const std::string& update)
{
    sync(LanSyncProtocol::applyPhoneDeltaToPc(Json::parse("{\"voucherUpdates\":[" + update + "]}"), pc.context));
}

// A sale on the phone of a card it saw available.
std::string sale(int id, const std::string& shop)
{
    return "{\"id\":" + std::to_string(id) + ",\"status\":1,\"assigned_shop_id\":\"" + shop +
           "\",\"prev_status\":0,\"prev_assigned_shop_id\":null}";
}

QStringList cards(Device& pc)
{
    return rowTexts(*pc.db, QStringLiteral("SELECT id, username, status, assigned_shop_id FROM vouchers ORDER BY id"));
}

QStringList syncAudit(Device& pc)
{
    return rowTexts(*pc.db, QStringLiteral("SELECT action, performed_by, tenant_id, timestamp, details FROM audit_logs "
                                           "ORDER BY id"));
}

struct CardsOnThePc : ::testing::Test {
    void SetUp() override
    {
        setClock(&clock);
        CardSpec gold;
        gold.profileName = QStringLiteral("Gold");
        std::vector<CardSpec> specs = cardRun(QStringLiteral("G"), 3, gold);  // ids 1-3, sequence 1-3
        CardSpec hub = gold;  // held for online sale: never taken, lowest sequence or not
        hub.username = QStringLiteral("H0");
        hub.sequenceNumber = 0;
        hub.shopId = QStringLiteral("SYS_ONLINE_HUB");
        specs.push_back(hub);  // id 4
        CardSpec silver;
        silver.username = QStringLiteral("SV1");
        silver.profileName = QStringLiteral("Silver");
        specs.push_back(silver);  // id 5
        addCards(*pc.db, specs);
    }
    FakeClock clock{kNowMs};
    Device pc{QStringLiteral("pc")};
};

}  // namespace

TEST_F(CardsOnThePc, ACardStillAsThePhoneSawItIsChangedWithoutAudit)
{
    push(pc, sale(1, "S1"));
    push(pc, R"({"id":5,"sync_pending":true,"purged_from_router":0})");
    EXPECT_EQ(cards(pc), (QStringList{"1|G1|1|S1", "2|G2|0|null", "3|G3|0|null", "4|H0|0|SYS_ONLINE_HUB",
                                      "5|SV1|0|null"}));
    EXPECT_EQ(rowTexts(*pc.db, QStringLiteral("SELECT sync_pending, purged_from_router FROM vouchers WHERE id = 5")),
              QStringList{"1|0"});
    EXPECT_TRUE(syncAudit(pc).isEmpty());

    // A change the PC already shows, and a card the PC deleted: nothing happens.
    push(pc, sale(1, "S1"));
    pc.exec(QStringLiteral("DELETE FROM vouchers WHERE id = 3"));
    push(pc, sale(3, "S1"));
    EXPECT_TRUE(syncAudit(pc).isEmpty());
}

TEST_F(CardsOnThePc, ASaleOfACardThePcSoldMovesToTheNextFreeCardOnce)
{
    pc.exec(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'T' WHERE id = 1"));
    push(pc, sale(1, "S1"));
    const QString first = QStringLiteral(
        "SYNC_VOUCHER_REASSIGNED|lan-sync|PWHOPE_482|1710000000|{\"requestedCardId\":1,\"assignedCardId\":2,"
        "\"shopId\":\"S1\",\"reason\":\"card already sold by another device\"}");
    EXPECT_EQ(syncAudit(pc), QStringList{first});
    EXPECT_EQ(cards(pc).mid(0, 3), (QStringList{"1|G1|1|T", "2|G2|1|S1", "3|G3|0|null"}));

    // The same push again within 600 s changes nothing more.
    clock.advanceMs(600'000);
    push(pc, sale(1, "S1"));
    EXPECT_EQ(syncAudit(pc).size(), 1);
    EXPECT_EQ(cards(pc).at(2), QStringLiteral("3|G3|0|null"));

    // Another shop whose name differs only in case is another sale.
    push(pc, sale(1, "s1"));
    EXPECT_EQ(cards(pc).at(2), QStringLiteral("3|G3|1|s1"));
    ASSERT_EQ(syncAudit(pc).size(), 2);
    EXPECT_TRUE(syncAudit(pc).at(1).endsWith(QStringLiteral("\"assignedCardId\":3,\"shopId\":\"s1\",\"reason\":"
                                                            "\"card already sold by another device\"}")));

    // No free card of the kind is left (the online pool's card is not taken): a conflict.
    push(pc, sale(1, "S_%"));
    EXPECT_EQ(syncAudit(pc).at(2),
              QStringLiteral("SYNC_VOUCHER_CONFLICT|lan-sync|PWHOPE_482|1710000600|{\"cardId\":1,\"phoneWanted\":"
                             "{\"status\":1,\"shopId\":\"S_%\"},\"phoneStartedFrom\":{\"status\":0,\"shopId\":null},"
                             "\"result\":\"no free card of this type was left; change not applied\"}"));
    EXPECT_EQ(cards(pc).at(3), QStringLiteral("4|H0|0|SYS_ONLINE_HUB"));
}

TEST_F(CardsOnThePc, OtherChangesTheScreenOutAreConflicts)
{
    pc.exec(QStringLiteral("UPDATE vouchers SET status = 1, assigned_shop_id = 'T' WHERE id = 5"));
    push(pc, R"({"id":5,"status":4,"assigned_shop_id":null,"prev_status":0,"prev_assigned_shop_id":null})");
    // A start the phone did not know (null) is never reassigned.
    push(pc, R"({"id":5,"status":1,"assigned_shop_id":"S1","prev_status":null,"prev_assigned_shop_id":null})");
    const QString head = QStringLiteral("SYNC_VOUCHER_CONFLICT|lan-sync|PWHOPE_482|1710000000|{\"cardId\":5,");
    EXPECT_EQ(syncAudit(pc),
              (QStringList{head + "\"phoneWanted\":{\"status\":4,\"shopId\":null},\"phoneStartedFrom\":{\"status\":0,"
                                  "\"shopId\":null},\"result\":\"card changed on the PC meanwhile; change not applied\"}",
                           head + "\"phoneWanted\":{\"status\":1,\"shopId\":\"S1\"},\"phoneStartedFrom\":{\"status\":"
                                  "null,\"shopId\":null},\"result\":\"card changed on the PC meanwhile; change not "
                                  "applied\"}"}));
    EXPECT_EQ(cards(pc).at(4), QStringLiteral("5|SV1|1|T"));
}

TEST_F(CardsOnThePc, NewCardsKeepThePcsNames)
{
    sync(LanSyncProtocol::applyPhoneDeltaToPc(
        Json::parse(R"({"newVouchers":[{"id":1,"batch_id":"B9","username":"G1","hashed_pin":"x","profile_name":"Gold"},
                                       {"id":1,"batch_id":"B9","username":"N1","hashed_pin":"x","profile_name":"Gold"}]})"),
        pc.context));
    // The known name is skipped; the new card gets an id of the PC's.
    EXPECT_EQ(rowTexts(*pc.db, QStringLiteral("SELECT id > 5, username, batch_id FROM vouchers WHERE id = 1 OR id > 5 "
                                              "ORDER BY id")),
              (QStringList{"0|G1|B1", "1|N1|B9"}));
}
