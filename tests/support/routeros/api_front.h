#pragma once
// How a RouterOS router answers API sentences once logged in, over a RouterModel: a command
// path "/<menu>/<command>" ("/ip/hotspot/user/print"), attribute words "=name=value" and query
// words "?name=value". Prints answer one "!re" per row ("!empty" first when nothing matched, on
// RouterOS 7.18 and later), "add" answers "!done" with "=ret=<new id>", failures "!trap" with
// "=message=<reason>" followed by "!done".

#include "support/routeros/router_model.h"

#include <QStringList>

#include <vector>

namespace kiv::test {

using ApiSentences = std::vector<QStringList>;

ApiSentences answerApi(RouterModel& model, const QStringList& sentence);

// The "!trap" + "!done" of a refused command.
ApiSentences apiTrap(const QString& message);
// Whether the model's RouterOS version ("6.42.12 (long-term)") is at least major.minor.
bool routerVersionAtLeast(const RouterModel& model, int major, int minor);

}  // namespace kiv::test
