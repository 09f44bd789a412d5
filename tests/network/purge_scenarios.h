#pragma once
// The bulk purge of hotspot cards, checked the same way against either router client: how the
// names are looked up, and how the ids are removed in chunks when the router refuses one of them.

#include "core/network/router_gateway.h"
#include "support/routeros/router_model.h"
#include "support/test_helpers.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kiv::test {

// What a client sends to purge: `takeSent` answers what the router received since it was last
// called, and forgets it.
struct PurgeWire {
    std::function<std::vector<std::string>()> takeSent;
    std::string lookupPrefix;  // every look-up starts so
    std::string wholeList;     // the read of the whole user list
    std::string lookupOfU1;    // the look-up of the one name "u1"
    std::string removalPrefix; // every removal starts so
};

// Up to five names are looked up one by one (each distinct name once), six or more through one
// read of the whole list; then one chunk removes them. `engine` is the one the caller names: the
// users are hotspot users either way.
inline void checkPurgeLookups(RouterModel& model, RouterGateway& gateway, const PurgeWire& wire,
                              const QString& engine = QStringLiteral("hotspot"))
{
    const struct {
        QStringList names;
        std::size_t lookups;
        bool wholeList;
    } cases[] = {
        {{"u1", "u2", "u3", "u4", "u5"}, 5, false},
        {{"u1", "u2", "u2", "u3", "u4", "u5"}, 1, true},  // six names, one repeated: one full list
        {{"u1", "u1", "u1"}, 1, false},                    // each distinct name once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        RouterModel::Rows rows;
        for (int i = 1; i <= 6; ++i)
            rows.push_back({{"name", "u" + std::to_string(i)}, {"profile", "1GB"}});
        model.replaceRows("ip/hotspot/user", rows);
        wire.takeSent();
        const EmptyResult result = sync(gateway.purgeUsersByUsernames(c.names, 50, engine, 0));
        EXPECT_TRUE(result.ok) << result.toString().toStdString();
        const std::vector<std::string> sent = wire.takeSent();
        ASSERT_EQ(sent.size(), c.lookups + 1);
        for (std::size_t i = 0; i < c.lookups; ++i)
            EXPECT_TRUE(sent[i].starts_with(wire.lookupPrefix)) << sent[i];
        EXPECT_EQ(sent[0], c.wholeList ? wire.wholeList : wire.lookupOfU1);
        EXPECT_TRUE(sent.back().starts_with(wire.removalPrefix)) << sent.back();
        EXPECT_EQ(model.count("ip/hotspot/user"), 6u - QSet<QString>(c.names.begin(), c.names.end()).size());
    }
}

// 120 cards in chunks of 50, 50 and 20, whatever chunk size below 1 is asked for; then a router
// that refuses the 37th id of the second chunk, alone or in its chunk: "CHUNK_ERR" names chunk 2
// and that id, the ids before it are gone and the third chunk is never sent. Answers what the
// failed purge sent, and the refused id.
inline std::pair<std::vector<std::string>, std::string> checkChunkedPurge(
    RouterModel& model, RouterGateway& gateway, const PurgeWire& wire, const QString& engine = QStringLiteral("hotspot"))
{
    QStringList names;
    RouterModel::Rows rows;
    for (int i = 1; i <= 120; ++i) {
        names << QStringLiteral("card%1").arg(i);
        rows.push_back({{"name", names.last().toStdString()}});
    }
    auto kept = std::make_shared<std::string>();
    model.setCommand("ip/hotspot/user", "remove", [kept](RouterModel& m, const RouterModel::Row& arguments) {
        const auto ids = RouterModel::splitList(arguments.value("numbers", arguments.value(".id", std::string())));
        if (std::find(ids.begin(), ids.end(), *kept) != ids.end())
            return RouterModel::Outcome::failure("failure: item is in use");
        for (const std::string& id : ids)
            m.remove("ip/hotspot/user", id);
        return RouterModel::Outcome{};
    });
    auto chunkSizes = [&wire](const std::vector<std::string>& sent) {
        std::vector<int> sizes;
        for (const std::string& s : sent)
            if (s.starts_with(wire.removalPrefix))
                sizes.push_back(int(std::count(s.begin(), s.end(), '*')));
        return sizes;
    };

    for (const int chunkSize : {50, 0, -3}) {
        SCOPED_TRACE(chunkSize);
        model.replaceRows("ip/hotspot/user", rows);
        wire.takeSent();
        EXPECT_TRUE(sync(gateway.purgeUsersByUsernames(names, chunkSize, engine, 1)).ok);
        EXPECT_EQ(chunkSizes(wire.takeSent()), (std::vector<int>{50, 50, 20}));
        EXPECT_EQ(model.count("ip/hotspot/user"), 0u);
    }

    model.replaceRows("ip/hotspot/user", rows);
    *kept = model.rows("ip/hotspot/user")[50 + 36].value(".id", std::string());
    wire.takeSent();
    const EmptyResult result = sync(gateway.purgeUsersByUsernames(names, 50, engine, 0));
    EXPECT_EQ(result.errorCode, QStringLiteral("CHUNK_ERR"));
    EXPECT_EQ(result.message, QStringLiteral("Router GC failed at chunk 2 (id=") + QString::fromStdString(*kept) +
                                  QStringLiteral("): Unable to delete item on router. Local database NOT wiped."));
    // The first chunk, the refused second chunk, then 36 single removals and the one that failed.
    const std::vector<std::string> sent = wire.takeSent();
    std::vector<int> expected{50, 50};
    expected.insert(expected.end(), 37, 1);
    EXPECT_EQ(chunkSizes(sent), expected);
    EXPECT_EQ(model.count("ip/hotspot/user"), 120u - 50 - 36);
    EXPECT_TRUE(model.find("ip/hotspot/user", *kept));
    return {sent, *kept};
}

}  // namespace kiv::test
