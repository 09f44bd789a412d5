#include "json_row_decoder.h"

#include "core/network/transport_failure.h"

#include <QCoro/QCoroFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

namespace kiv {

namespace {
RouterRows objectsOf(const RouterRow& value)
{
    RouterRows rows;
    if (!value.is_array())
        return rows;
    rows.reserve(value.size());
    for (const RouterRow& element : value)
        if (element.is_object())
            rows.push_back(element);
    return rows;
}

struct DecodeOutcome {
    RouterRows rows;
    std::optional<QString> error;
};
}  // namespace

RouterRow JsonRowDecoder::decodeJson(const QByteArray& body)
{
    try {
        return RouterRow::parse(body.begin(), body.end());
    } catch (const nlohmann::json::parse_error& e) {
        // A router may send text that is not UTF-8 (old comments): read it with replacements.
        const QByteArray repaired = QString::fromUtf8(body).toUtf8();
        if (repaired != body) {
            try {
                return RouterRow::parse(repaired.begin(), repaired.end());
            } catch (const nlohmann::json::parse_error&) {
            }
        }
        throw TransportFailure::format(QString::fromUtf8(e.what()));
    }
}

RouterRows JsonRowDecoder::decodeJsonMapList(const QByteArray& body) { return objectsOf(decodeJson(body)); }

QCoro::Task<RouterRows> JsonRowDecoder::decodeJsonMapListInIsolate(QByteArray body)
{
    // The outcome comes back behind a pointer: QFuture hands results over by copy, and copying
    // a large list on the UI thread is the stall this worker exists to avoid. The job and its
    // future are named: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    auto job = [body = std::move(body)]() {
        auto out = std::make_shared<DecodeOutcome>();
        try {
            out->rows = decodeJsonMapList(body);
        } catch (const TransportFailure& failure) {
            out->error = failure.text();
        } catch (const std::exception& e) {
            out->error = QStringLiteral("FormatException: ") + QString::fromUtf8(e.what());
        }
        return out;
    };
    QFuture<std::shared_ptr<DecodeOutcome>> decoding = QtConcurrent::run(std::move(job));
    const std::shared_ptr<DecodeOutcome> outcome = co_await decoding;
    if (outcome->error)
        throw TransportFailure(GatewayErrorKind::format, *outcome->error);
    co_return std::move(outcome->rows);
}

QCoro::Task<RouterRows> JsonRowDecoder::decodeRows(QByteArray body)
{
    // UTF-8 needs at most 3 bytes per UTF-16 unit, so a body over 3 × the limit is long without
    // counting (counting 5 MB would itself stall the UI thread for milliseconds).
    const bool isShort =
        body.size() <= kInlineLimit || (body.size() <= 3 * kInlineLimit && textLength(body) <= kInlineLimit);
    if (isShort) {
        ++s_inlineDecodes;
        co_return decodeJsonMapList(body);
    }
    ++s_workerDecodes;
    co_return co_await decodeJsonMapListInIsolate(std::move(body));
}

qsizetype JsonRowDecoder::textLength(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++units;  // a lead or single byte starts a character
        if (byte >= 0xF0)
            ++units;  // four-byte sequences are surrogate pairs in UTF-16
    }
    return units;
}

}  // namespace kiv
