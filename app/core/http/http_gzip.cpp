/*
 * Decides from Accept-Encoding whether a client takes gzip, and compresses a whole body in one
 * zlib call. applyIfAccepted() ties the steps together: Vary first, then the test, then compress()
 * and the Content-Encoding mark. Nothing is kept between calls, and a zlib failure surfaces as
 * std::runtime_error.
 */
#include "http_gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace kiv {

namespace {
// The q value of one coding entry ("gzip;q=0.5"), 1 when none is given.
double qualityOf(const QByteArray& entry)
{
    const QList<QByteArray> params = entry.split(';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray p = params[i].trimmed();
        if (p.size() > 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
            bool ok = false;
            const double q = p.mid(2).toDouble(&ok);
            // A q that is not a number counts as 0, so a garbled entry turns the coding off, not
            // on.
            return ok ? q : 0.0;
        }
    }
    return 1.0;
}
}  // namespace

bool HttpGzip::accepts(const HttpRequest& request)
{
    std::optional<double> gzip;
    std::optional<double> any;
    for (const QByteArray& field : request.headers.values("Accept-Encoding")) {
        for (const QByteArray& raw : field.split(',')) {
            const QByteArray entry = raw.trimmed();
            const QByteArray coding = entry.left(entry.indexOf(';') < 0 ? entry.size() : entry.indexOf(';')).trimmed().toLower();
            if (coding == "gzip" || coding == "x-gzip")
                gzip = qualityOf(entry);
            else if (coding == "*")
                any = qualityOf(entry);
        }
    }
    // An explicit gzip entry outranks the wildcard wherever it stands: "gzip;q=0, *" gives false
    // although * has quality 1.
    if (gzip)
        return *gzip > 0;
    return any && *any > 0;
}

QByteArray HttpGzip::compress(const QByteArray& data, int level)
{
    z_stream stream{};
    // 15 window bits + 16: a gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2 failed");
    QByteArray out;
    // deflateBound() is the worst case for this stream, so a single deflate() with Z_FINISH has
    // room to reach Z_STREAM_END.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    // The stream is ended before the result is tested, so the throw below does not leak zlib's
    // state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("gzip: deflate did not finish");
    out.truncate(written);
    return out;
}

void HttpGzip::markCompressed(HttpResponse& response)
{
    response.headers.set("Content-Encoding", "gzip");
    response.headers.set("Vary", "Accept-Encoding");
}

void HttpGzip::applyIfAccepted(const HttpRequest& request, HttpResponse& response)
{
    // Needed on a plain body too: a cache must know that the reply depends on Accept-Encoding.
    response.headers.set("Vary", "Accept-Encoding");
    if (response.body.isEmpty() || !accepts(request))
        return;
    response.body = compress(response.body);
    markCompressed(response);
}

}  // namespace kiv
