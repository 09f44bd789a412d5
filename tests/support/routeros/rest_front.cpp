/*
 * Turns one HTTP request into a RouterOS-style REST answer by reading or changing a RouterModel.
 * answerRest first settles whether REST is served and the login fits, then splits the path into
 * menu, parent and last part, parses the body, and branches on the method. Nothing is kept here
 * between calls: the state lives in the model, which locks itself for each call, so two model
 * calls made for one request are not one atomic step.
 */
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

// An empty detail leaves the key out, as in the 401 answer.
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

bool authorised(const RouterModel& model, const PeerRequest& request)
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Basic "))
        return false;
    const QByteArray pair = QByteArray::fromBase64(header.mid(6).trimmed());
    // The first colon ends the user name, so a password may hold colons: admin:a:b is user admin
    // with password a:b.
    const int colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    return model.checkLogin(QString::fromUtf8(pair.left(colon)), QString::fromUtf8(pair.mid(colon + 1)));
}

RestAnswer runPost(RouterModel& model, const std::string& menu, const std::string& command, const Row& arguments)
{
    const RouterModel::Outcome outcome = model.execute(menu, command, arguments);
    if (!outcome.ok)
        return routerError(outcome.notFound ? 404 : 400, outcome.error);
    // An add, or a custom command that returns an id without rows, answers with ret; the built-in
    // set and remove return neither, so they answer with an empty list.
    if (command == "add" || (!outcome.id.empty() && outcome.rows.empty()))
        return json(200, Row{{"ret", outcome.id}});
    Row list = Row::array();
    for (const Row& row : outcome.rows)
        list.push_back(row);
    return json(200, list);
}
}  // namespace

RestAnswer answerRest(RouterModel& model, const PeerRequest& request)
{
    const QByteArray path = request.path();
    // Checked before the login, so with REST off even a request without credentials gets the plain
    // HTML page and not a 401.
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
    // The path is split before percent-decoding, so an encoded slash stays inside its part:
    // ip/pool/a%2Fb gives the parent ip/pool and the last part a/b.
    const std::string parent = slash < 0 ? std::string() : decoded(relative.left(slash));
    const std::string last = decoded(relative.mid(slash + 1));

    // A blank body counts as an empty object, so commands without arguments need none.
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
                // Pairs without a key or an equals sign are skipped; name=a=b filters name by a=b.
                if (eq <= 0)
                    continue;
                const std::string key = decoded(pair.left(eq));
                const std::string value = decoded(pair.mid(eq + 1));

                if (key == ".proplist")
                    proplist = RouterModel::proplistOf(value);
                else
                    filter.emplace_back(key, value);
            }
        // The whole path is tried as a menu before its last part is taken as an item; otherwise
        // ip/hotspot/user/profile would look for a user called profile in ip/hotspot/user.
        if (model.hasMenu(menu)) {
            // A singleton is answered as one object, not a list, and ignores the filters.
            if (model.isSingleton(menu)) {
                const Row row = model.singleton(menu);
                return json(200, proplist.empty() ? row : RouterModel::project(row, proplist));
            }
            Row list = Row::array();
            for (const Row& row : model.rows(menu, filter))
                list.push_back(proplist.empty() ? row : RouterModel::project(row, proplist));
            return json(200, list);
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
        const RouterModel::Outcome done =
            method == "PATCH" ? model.set(parent, last, body) : model.remove(parent, last);
        // A missing item gives 404, a refused value 400.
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
        if (parent.empty())  // root commands such as "/rest/execute"
            if (const std::optional<RouterModel::Outcome> done = model.runCommand("", last, body))
                return done->ok ? json(200, Row{{"ret", done->id}}) : routerError(400, done->error);
        // hasCommand admits commands registered under a path that is no menu, as setCommand does
        // not require one.
        if (!parent.empty() && (model.hasMenu(parent) || model.hasCommand(parent, last)))
            return runPost(model, parent, last, body);
        if (model.hasMenu(menu))
            return routerError(400, "no such command");
        return routerError(404, "no such command or directory (" + last + ")");
    }
    return routerError(400, "unsupported method");
}

}  // namespace kiv::test
