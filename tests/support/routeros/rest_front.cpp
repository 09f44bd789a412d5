#include "rest_front.h"

#include "support/routeros/rest_peer.h"

#include <QString>

namespace kiv::test {

namespace {
using Row = RouterModel::Row;

RestAnswer json(int status, const Row& value)
{
    RestAnswer a;
    a.status = status;
    a.body = QByteArray::fromStdString(value.dump());
    return a;
}

RestAnswer routerError(int status, const std::string& detail)
{
    Row body = Row::object();
    if (!detail.empty())
        body["detail"] = detail;
    body["error"] = status;
    body["message"] = reasonPhrase(status).toStdString();
    return json(status, body);
}

RestAnswer notFoundPage()
{
    RestAnswer a;
    a.status = 404;
    a.contentType = "text/html";
    a.body = "<html><head><title>Error 404 : Not Found</title></head><body>Not Found</body></html>";
    return a;
}

std::string decoded(const QByteArray& part) { return QByteArray::fromPercentEncoding(part).toStdString(); }

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    for (const QByteArray& part : QByteArray::fromStdString(text).split(','))
        if (!part.isEmpty())
            out.push_back(part.toStdString());
    return out;
}

// ".proplist" as a comma list or a JSON array.
std::vector<std::string> proplistOf(const Row& value)
{
    if (value.is_string())
        return splitList(value.get<std::string>());
    std::vector<std::string> keys;
    if (value.is_array())
        for (const Row& k : value)
            if (k.is_string())
                keys.push_back(k.get<std::string>());
    return keys;
}

Row listOf(const RouterModel::Rows& rows, const std::vector<std::string>& proplist)
{
    Row out = Row::array();
    for (const Row& row : rows)
        out.push_back(proplist.empty() ? row : RouterModel::project(row, proplist));
    return out;
}

// The ids named by a command's ".id" or "numbers" (comma separated).
std::vector<std::string> idsOf(const Row& arguments)
{
    for (const char* key : {".id", "numbers"}) {
        const auto it = arguments.find(key);
        if (it != arguments.end() && it->is_string())
            return splitList(it->get<std::string>());
    }
    return {};
}

bool authorised(const RouterModel& model, const PeerRequest& request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Basic "))
        return false;
    const QByteArray pair = QByteArray::fromBase64(header.mid(6).trimmed());
    const int colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    return model.checkLogin(QString::fromUtf8(pair.left(colon)), QString::fromUtf8(pair.mid(colon + 1)));
}

RestAnswer runPost(RouterModel& model, const std::string& menu, const std::string& command, const Row& arguments)
{
    if (std::optional<RouterModel::Outcome> custom = model.runCommand(menu, command, arguments)) {
        if (!custom->ok)
            return routerError(custom->notFound ? 404 : 400, custom->error);
        if (!custom->id.empty())
            return json(200, Row{{"ret", custom->id}});
        return json(200, listOf(custom->rows, {}));
    }
    if (command == "print") {
        RouterModel::Filter filter;
        const auto query = arguments.find(".query");
        if (query != arguments.end() && query->is_array())
            for (const Row& item : *query) {
                if (!item.is_string())
                    continue;
                const std::string text = item.get<std::string>();
                const auto eq = text.find('=');
                if (eq != std::string::npos && eq > 0)
                    filter.emplace_back(text.substr(0, eq), text.substr(eq + 1));
            }
        const auto proplist = arguments.find(".proplist");
        return json(200, listOf(model.rows(menu, filter),
                                proplist == arguments.end() ? std::vector<std::string>{} : proplistOf(*proplist)));
    }
    if (command == "add") {
        const RouterModel::Outcome added = model.add(menu, arguments);
        return added.ok ? json(200, Row{{"ret", added.id}}) : routerError(400, added.error);
    }
    if (command == "set") {
        Row properties = arguments;
        properties.erase("numbers");
        for (const std::string& id : idsOf(arguments)) {
            const RouterModel::Outcome changed = model.set(menu, id, properties);
            if (!changed.ok)
                return routerError(400, changed.error);
        }
        return json(200, Row::array());
    }
    if (command == "remove") {
        const std::vector<std::string> ids = idsOf(arguments);
        for (const std::string& id : ids)
            if (!model.find(menu, id))
                return routerError(400, "no such item (" + id + ")");
        for (const std::string& id : ids)
            model.remove(menu, id);
        return json(200, Row::array());
    }
    return routerError(400, "no such command");
}
}  // namespace

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return status < 300 ? "OK" : "Error";
    }
}

RestAnswer answerRest(RouterModel& model, const PeerRequest& request)
{
    const QByteArray path = request.path();
    if (!path.startsWith("/rest/") || !model.restEnabled())
        return notFoundPage();
    if (!authorised(model, request)) {
        RestAnswer a = routerError(401, "");
        a.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"RouterOS\"")));
        return a;
    }

    QByteArray relative = path.mid(6);
    while (relative.endsWith('/'))
        relative.chop(1);
    const std::string menu = decoded(relative);
    const int slash = relative.lastIndexOf('/');
    const std::string parent = slash < 0 ? std::string() : decoded(relative.left(slash));
    const std::string last = decoded(relative.mid(slash + 1));

    Row body = Row::object();
    if (!request.body.trimmed().isEmpty()) {
        try {
            body = Row::parse(request.body.toStdString());
        } catch (const std::exception&) {
            return routerError(400, "JSON parsing error");
        }
    }

    const QByteArray& method = request.method;
    if (method == "GET") {
        RouterModel::Filter filter;
        std::vector<std::string> proplist;
        const int q = request.target.indexOf('?');
        if (q >= 0)
            for (const QByteArray& pair : request.target.mid(q + 1).split('&')) {
                const int eq = pair.indexOf('=');
                if (eq <= 0)
                    continue;
                const std::string key = decoded(pair.left(eq));
                const std::string value = decoded(pair.mid(eq + 1));
                if (key == ".proplist")
                    proplist = splitList(value);
                else
                    filter.emplace_back(key, value);
            }
        if (model.hasMenu(menu)) {
            if (model.isSingleton(menu)) {
                const Row row = model.singleton(menu);
                return json(200, proplist.empty() ? row : RouterModel::project(row, proplist));
            }
            return json(200, listOf(model.rows(menu, filter), proplist));
        }
        if (!parent.empty() && model.hasMenu(parent) && !model.isSingleton(parent)) {
            const std::optional<Row> row = model.find(parent, last);
            if (!row)
                return routerError(404, "no such item");
            return json(200, proplist.empty() ? *row : RouterModel::project(*row, proplist));
        }
        return routerError(404, "no such command or directory (" + last + ")");
    }
    if (method == "PUT") {
        if (!model.hasMenu(menu))
            return routerError(404, "no such command or directory (" + last + ")");
        const RouterModel::Outcome added = model.add(menu, body);
        return added.ok ? json(200, added.row) : routerError(400, added.error);
    }
    if (method == "PATCH" || method == "DELETE") {
        if (parent.empty() || !model.hasMenu(parent))
            return routerError(404, "no such command or directory (" + last + ")");
        const RouterModel::Outcome done = method == "PATCH" ? model.set(parent, last, body) : model.remove(parent, last);
        if (!done.ok)
            return routerError(done.notFound ? 404 : 400, done.error);
        if (method == "DELETE") {
            RestAnswer a;
            a.status = 204;
            return a;
        }
        return json(200, done.row);
    }
    if (method == "POST") {
        if (!parent.empty() && model.hasMenu(parent))
            return runPost(model, parent, last, body);
        if (model.hasMenu(menu))
            return routerError(400, "no such command");
        return routerError(404, "no such command or directory (" + last + ")");
    }
    return routerError(400, "unsupported method");
}

}  // namespace kiv::test
