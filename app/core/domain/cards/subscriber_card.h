#pragma once
// A subscriber card of the card holder: kept only so that the owner's clean slate can empty the
// list; nothing fills it.

#include <QString>

namespace kiv {

struct SubscriberCard {
    QString id;
};

}  // namespace kiv
