/*
 * Decides what a user may do and converts users to and from JSON. A decision combines the role's
 * permissions with two personal sets, one that adds and one that takes away. Only the role's id is
 * written, and reading looks it up among the built-in roles, so a delegate's own role such as
 * "delegate_editor" would come back as partner.
 */
#include "system_user.h"

#include "core/utils/json_fields.h"

namespace kiv {

namespace {
using Json = nlohmann::ordered_json;

Json permissionNames(const PermissionSet& set)
{
    Json out = Json::array();
    for (SystemPermission p : set)
        out.push_back(systemPermissionName(p).toStdString());
    return out;
}

// An absent or null list gives an empty set, while any other value that is not a list throws.
// Items that are not text or name no known permission are skipped, and repeats collapse in insert.
PermissionSet readPermissions(const Json& json, const char* key)
{
    PermissionSet out;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw JsonFormatError(std::string("\"") + key + "\" is not a list");
    for (const Json& item : *it)
        if (item.is_string())
            if (auto p = systemPermissionFromName(QString::fromStdString(item.get<std::string>())))
                out.insert(*p);
    return out;
}
}  // namespace

bool SystemUser::can(SystemPermission permission) const
{
    // Revocation is tested first and so wins: a sales user with canSellCards revoked may not sell,
    // even if the same permission is also in additionalPermissions.
    if (revokedPermissions.contains(permission))
        return false;
    return role.can(permission) || additionalPermissions.contains(permission);
}

Json SystemUser::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["displayName"] = displayName.toStdString();
    j["email"] = email.toStdString();
    j["roleId"] = role.id.toStdString();
    j["isActive"] = isActive;
    j["isDeviceBound"] = isDeviceBound;
    j["createdAt"] = createdAt.toIso8601String().toStdString();
    j["lastActiveAt"] = JsonFields::dateOrNull(lastActiveAt);
    j["additionalPermissions"] = permissionNames(additionalPermissions);
    j["revokedPermissions"] = permissionNames(revokedPermissions);
    return j;
}

SystemUser SystemUser::fromJson(const Json& json)
{
    JsonFields::requireObject(json, "a system user");
    SystemUser u;
    u.id = JsonFields::requiredString(json, "id");
    u.displayName = JsonFields::requiredString(json, "displayName");
    u.email = JsonFields::requiredString(json, "email");
    // An unknown id does not fail here; it yields the partner role.
    u.role = SystemRole::fromId(JsonFields::requiredString(json, "roleId"));
    u.isActive = JsonFields::boolean(json, "isActive").value_or(true);
    u.isDeviceBound = JsonFields::boolean(json, "isDeviceBound").value_or(false);
    // When no date is read the current time stands in, so such a record gets a different value on
    // each reading until it is saved.
    u.createdAt = JsonFields::date(json, "createdAt").value_or(DartDateTime::now());
    u.lastActiveAt = JsonFields::date(json, "lastActiveAt");
    u.additionalPermissions = readPermissions(json, "additionalPermissions");
    u.revokedPermissions = readPermissions(json, "revokedPermissions");
    return u;
}

}  // namespace kiv
