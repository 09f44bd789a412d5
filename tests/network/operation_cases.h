#pragma once
// Tables of gateway operation cases: the call, what it sends to the router and the text form of
// the result it maps. An expected text ending with "…" gives only its beginning.

#include "core/network/gateway_result.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kiv::test {

struct OperationCase {
    const char* what;
    std::function<QString()> call;  // the result's text form
    std::vector<std::string> sent;  // the requests or sentences, in order
    QString result;                 // the text form, or its beginning when it ends with "…"
};

inline const std::string kMore = "\u2026";

template <typename T>
QString text(const GatewayResult<T>& result)
{
    return result.toString();
}

inline void expectResult(const QString& actual, const QString& expected)
{
    if (expected.endsWith(QChar(0x2026)))
        EXPECT_TRUE(actual.startsWith(expected.chopped(1))) << actual.toStdString();
    else
        EXPECT_EQ(actual, expected);
}

inline void expectSent(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i].ends_with(kMore))
            EXPECT_TRUE(actual[i].starts_with(expected[i].substr(0, expected[i].size() - kMore.size()))) << actual[i];
        else
            EXPECT_EQ(actual[i], expected[i]);
    }
}

// Runs the cases in order, each against the router as the earlier ones left it. `takeSent`
// answers what the router received since it was last called, and forgets it.
inline void runCases(const std::vector<OperationCase>& cases,
                     const std::function<std::vector<std::string>()>& takeSent)
{
    takeSent();
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectResult(c.call(), c.result);
        expectSent(takeSent(), c.sent);
    }
}

}  // namespace kiv::test
