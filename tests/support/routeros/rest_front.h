#pragma once
// How a RouterOS v7 router answers its REST API, over a RouterModel: basic authentication,
// GET of menus (with "?key=value" filters and ".proplist") and items, PUT to add, PATCH to set,
// DELETE to remove, and POST commands (print with ".proplist"/".query", add, set, remove and
// the model's custom commands). Errors carry RouterOS's JSON form
// {"detail": …, "error": status, "message": reason}.

#include "support/routeros/router_model.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kiv::test {

struct PeerRequest;

struct RestAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
};

RestAnswer answerRest(RouterModel& model, const PeerRequest& request);

// "OK", "Bad Request", … for a status.
QByteArray reasonPhrase(int status);

}  // namespace kiv::test
