#pragma once
// How a RouterOS v7 router answers its REST API, over a RouterModel: basic authentication,
// GET of menus (with "?key=value" filters and ".proplist") and items, PUT to add, PATCH to set,
// DELETE to remove, and POST commands (print with ".proplist"/".query", add, set, remove and
// the model's custom commands). Errors carry RouterOS's JSON form
// {"detail": …, "error": status, "message": reason}.

#include "support/http_test_server.h"
#include "support/routeros/router_model.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kiv::test {

using RestAnswer = HttpAnswer;

RestAnswer answerRest(RouterModel& model, const PeerRequest& request);

}  // namespace kiv::test
