/*
 * Converts approval requests to and from their stored JSON form. Writing and reading share the
 * member names, so a name changed in toJson must change in fromJson too, and requests already
 * stored under the old name would no longer be read in full.
 */
#include "approval_request.h"

#include "core/utils/json_fields.h"

namespace kiv {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

QString approvalStatusName(ApprovalStatus status)
{
    switch (status) {
    case ApprovalStatus::pending: return QStringLiteral("pending");
    case ApprovalStatus::approved: return QStringLiteral("approved");
    case ApprovalStatus::rejected: return QStringLiteral("rejected");
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return QStringLiteral("pending");
}

ApprovalRequest::Json ApprovalRequest::toJson() const
{
    // The ordered JSON type keeps members as they are first assigned, so moving a line below
    // changes the stored order.
    Json j = Json::object();
    j["id"] = utf8(id);
    j["action_key"] = utf8(actionKey);
    j["title"] = utf8(title);
    j["details"] = utf8(details);
    j["payload"] = payload;
    j["requested_by"] = utf8(requestedBy);
    j["requested_at"] = utf8(requestedAt.toIso8601String());
    j["status"] = utf8(approvalStatusName(status));
    j["decided_at"] = JsonFields::dateOrNull(decidedAt);
    return j;
}

ApprovalRequest ApprovalRequest::fromJson(const Json& json)
{
    JsonFields::requireObject(json, "an approval request");
    ApprovalRequest r;
    r.id = JsonFields::requiredString(json, "id");
    r.actionKey = JsonFields::requiredString(json, "action_key");
    r.requestedAt = JsonFields::requiredDate(json, "requested_at");
    r.title = JsonFields::string(json, "title").value_or(QString());
    r.details = JsonFields::string(json, "details").value_or(QString());
    r.requestedBy = JsonFields::string(json, "requested_by").value_or(QString());
    // An absent or null payload leaves the empty object; any other kind of value, such as [1],
    // rejects the whole request.
    if (const auto it = json.find("payload"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw JsonFormatError("payload of an approval request is not an object");
        r.payload = *it;
    }
    // The match is exact: "Approved" or an unknown word leaves the request pending, never decided.
    if (const auto it = json.find("status"); it != json.end() && it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "approved")
            r.status = ApprovalStatus::approved;
        else if (s == "rejected")
            r.status = ApprovalStatus::rejected;
    }
    if (const auto it = json.find("decided_at"); it != json.end() && it->is_string())
        r.decidedAt = DartDateTime::parse(QString::fromStdString(it->get<std::string>()));
    return r;
}

}  // namespace kiv
