/*
 * Keeps a router's menus in memory as lists of JSON rows and answers reads, changes and commands
 * on them much as RouterOS would. Callers come in through methods that take the mutex; execute
 * tries custom commands first and then maps print, add, set and remove to rows, add, set and
 * remove. Values from callers are turned to text by asRouterText before they are stored, and the
 * reads return copies, so they stay valid after the lock is released. Locked methods call one
 * another, and commands call back into the model, so the mutex has to be recursive.
 */
#include "router_model.h"

namespace kiv::test {

RouterModel::RouterModel()
{
    setSingleton("system/resource", Row{{"uptime", "3d4h5m6s"},
                                        {"version", "7.16.2 (stable)"},
                                        {"build-time", "2024-11-26 09:12:35"},
                                        {"free-memory", "812343296"},
                                        {"total-memory", "1073741824"},
                                        {"cpu", "ARM64"},
                                        {"cpu-count", "4"},
                                        {"cpu-frequency", "864"},
                                        {"cpu-load", "7"},
                                        {"free-hdd-space", "96468992"},
                                        {"total-hdd-space", "134217728"},
                                        {"architecture-name", "arm64"},
                                        {"board-name", "hAP ax^3"},
                                        {"platform", "MikroTik"}});
    setSingleton("system/clock", Row{{"time", "12:00:00"},
                                     {"date", "2024-12-01"},
                                     {"time-zone-name", "Asia/Baghdad"},
                                     {"gmt-offset", "+03:00"}});
    setSingleton("system/identity", Row{{"name", "MikroTik"}});
    // In these menus add refuses a second row with a name already in use.
    for (const char* menu : {"ip/hotspot/user", "ip/hotspot/user/profile", "ip/hotspot", "user-manager/user",
                             "user-manager/profile", "user-manager/limitation", "interface", "system/script"})
        addMenu(menu, "name");
    // An empty unique key turns the duplicate check off.
    for (const char* menu :
         {"ip/hotspot/active", "ip/hotspot/ip-binding", "ip/hotspot/walled-garden", "ip/hotspot/host",
          "ip/dhcp-server/lease", "ip/arp", "ip/pool", "log", "user-manager/profile-limitation",
          "user-manager/user-profile", "user-manager/session", "tool/user-manager/session", "interface/ethernet",
          "interface/wireless/registration-table", "caps-man/registration-table"})
        addMenu(menu, "");
    restrictValues("ip/hotspot/walled-garden", "action", {"allow", "deny"});
    restrictValues("user-manager/profile", "starts-when", {"assigned", "first-auth"});
    restrictValues("ip/hotspot/ip-binding", "type", {"regular", "bypassed", "blocked"});
    // "/system/script/run" runs a stored script (by name or id): its source is recorded like an
    // executed one.
    setCommand("system/script", "run", [](RouterModel& model, const Row& arguments) {
        // find takes an id or a name, so number may be either. The lock is already held by
        // runCommand, so m_scripts can be changed directly.
        const std::optional<Row> script = model.find("system/script", arguments.value("number", std::string()));
        if (!script)
            return Outcome::failure("no such item", true);
        model.m_scripts.push_back(script->value("source", std::string()));
        return Outcome{};
    });
    // "/execute" runs a script in the background and answers its job id.
    setCommand("", "execute", [](RouterModel& model, const Row& arguments) {
        const auto script = arguments.find("script");
        if (script == arguments.end() || !script->is_string())
            return Outcome::failure("missing script");
        model.m_scripts.push_back(script->get<std::string>());
        Outcome o;
        // The job id is the length of the shared list, so it also counts runs of stored scripts:
        // after two of them the next execute answers *3.
        o.id = "*" + std::to_string(model.m_scripts.size());
        return o;
    });
}

// The limits bind add and set, which ask refusedValue; replaceRows stores rows without asking.
void RouterModel::restrictValues(const std::string& menu, const std::string& key, std::vector<std::string> allowed)
{
    QMutexLocker lock(&m_mutex);
    m_allowedValues[{menu, key}] = std::move(allowed);
}

std::vector<std::string> RouterModel::executedScripts() const
{
    QMutexLocker lock(&m_mutex);
    return m_scripts;
}

// Returns the first key whose text is not among its allowed values, or an empty string if none is
// refused. For type set to bypass in ip/hotspot/ip-binding it returns type. It takes no lock
// itself, so the caller must hold the mutex.
std::string RouterModel::refusedValue(const std::string& menu, const Row& row) const
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        const auto allowed = m_allowedValues.find({menu, it.key()});
        if (allowed == m_allowedValues.end() || !it->is_string())
            continue;
        const std::vector<std::string>& values = allowed->second;
        if (std::find(values.begin(), values.end(), it->get<std::string>()) == values.end())
            return it.key();
    }
    return {};
}

void RouterModel::setLogin(const QString& user, const QString& password)
{
    QMutexLocker lock(&m_mutex);
    m_user = user;
    m_password = password;
}

bool RouterModel::checkLogin(const QString& user, const QString& password) const
{
    QMutexLocker lock(&m_mutex);
    return user == m_user && password == m_password;
}

std::pair<QString, QString> RouterModel::login() const
{
    QMutexLocker lock(&m_mutex);
    return {m_user, m_password};
}

void RouterModel::setVersion(const std::string& version)
{
    QMutexLocker lock(&m_mutex);
    Menu* menu = menuOf("system/resource");
    if (menu && !menu->rows.empty())
        menu->rows.front()["version"] = version;
}

void RouterModel::setRestEnabled(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_restEnabled = on;
}

bool RouterModel::restEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_restEnabled;
}

// A menu that already exists keeps its rows; only its kind and unique key change.
void RouterModel::addMenu(const std::string& menu, const std::string& uniqueKey)
{
    QMutexLocker lock(&m_mutex);
    Menu& m = m_menus[menu];
    m.singleton = false;
    m.uniqueKey = uniqueKey;
}

// Replaces whatever rows the menu had by this one. No .id is made for it, and set reaches a
// singleton's row by position instead.
void RouterModel::setSingleton(const std::string& menu, Row row)
{
    QMutexLocker lock(&m_mutex);
    Menu& m = m_menus[menu];
    m.singleton = true;
    m.rows = {asRouterText(row)};
}

void RouterModel::removeMenu(const std::string& menu)
{
    QMutexLocker lock(&m_mutex);
    m_menus.erase(menu);
}

bool RouterModel::hasMenu(const std::string& menu) const
{
    QMutexLocker lock(&m_mutex);
    return menuOf(menu) != nullptr;
}

bool RouterModel::isSingleton(const std::string& menu) const
{
    QMutexLocker lock(&m_mutex);
    const Menu* m = menuOf(menu);
    return m && m->singleton;
}

RouterModel::Row RouterModel::singleton(const std::string& menu) const
{
    QMutexLocker lock(&m_mutex);
    const Menu* m = menuOf(menu);
    return m && !m->rows.empty() ? m->rows.front() : Row::object();
}

// A row passes only if it has each filter key as text with exactly that value; an empty filter
// lets every row through, and an unknown menu gives an empty list.
RouterModel::Rows RouterModel::rows(const std::string& menu, const Filter& filter) const
{
    QMutexLocker lock(&m_mutex);
    Rows out;
    const Menu* m = menuOf(menu);
    if (!m)
        return out;
    for (const Row& row : m->rows) {
        bool match = true;
        for (const auto& [key, value] : filter) {
            const auto it = row.find(key);
            if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>() != value) {
                match = false;
                break;
            }
        }
        if (match)
            out.push_back(row);
    }
    return out;
}

std::optional<RouterModel::Row> RouterModel::find(const std::string& menu, const std::string& idOrName) const
{
    QMutexLocker lock(&m_mutex);
    Menu* m = const_cast<RouterModel*>(this)->menuOf(menu);
    if (!m)
        return std::nullopt;
    const auto it = locate(*m, idOrName);
    if (it == m->rows.end())
        return std::nullopt;
    return *it;
}

RouterModel::Outcome RouterModel::add(const std::string& menu, const Row& properties)
{
    QMutexLocker lock(&m_mutex);
    Menu* m = menuOf(menu);
    if (!m || m->singleton)
        return Outcome::failure("no such command or directory (add)", true);
    Row row = asRouterText(properties);
    row.erase(".id");
    if (const std::string key = refusedValue(menu, row); !key.empty())
        return Outcome::failure("input does not match any value of " + key);
    // A row that lacks the unique key is stored without this check. get_ref would throw on a value
    // that is no string, but asRouterText has already made each value text.
    if (!m->uniqueKey.empty() && row.contains(m->uniqueKey)) {
        const std::string& value = row[m->uniqueKey].get_ref<const std::string&>();
        for (const Row& existing : m->rows)
            if (existing.value(m->uniqueKey, std::string()) == value)
                return Outcome::failure("failure: already have such " + m->uniqueKey);
    }
    if (menu == "user-manager/profile" && !row.contains("starts-when"))
        row["starts-when"] = "assigned";
    // The profile is looked up while the lock is held; one that is not found is passed on as a
    // null Row.
    if (menu == "user-manager/user-profile")
        startUserProfile(row, find("user-manager/profile", row.value("profile", std::string())).value_or(Row()));
    const std::string id = nextId();
    Row stored = Row::object();
    stored[".id"] = id;
    for (auto it = row.begin(); it != row.end(); ++it)
        stored[it.key()] = it.value();
    m->rows.push_back(stored);
    Outcome o;
    o.row = stored;
    o.id = id;
    return o;
}

// Merges the given keys into one row and leaves its other keys alone. The values are checked
// before the first write, so a refused one leaves the row unchanged. For a singleton idOrName is
// ignored.
RouterModel::Outcome RouterModel::set(const std::string& menu, const std::string& idOrName, const Row& properties)
{
    QMutexLocker lock(&m_mutex);
    Menu* m = menuOf(menu);
    if (!m)
        return Outcome::failure("no such command or directory", true);
    const auto it = m->singleton ? m->rows.begin() : locate(*m, idOrName);
    if (it == m->rows.end())
        return Outcome::failure("no such item", true);
    const Row text = asRouterText(properties);
    if (const std::string key = refusedValue(menu, text); !key.empty())
        return Outcome::failure("input does not match any value of " + key);
    for (auto p = text.begin(); p != text.end(); ++p)
        if (p.key() != ".id")
            (*it)[p.key()] = p.value();
    Outcome o;
    o.row = *it;
    o.id = it->value(".id", std::string());
    return o;
}

RouterModel::Outcome RouterModel::remove(const std::string& menu, const std::string& idOrName)
{
    QMutexLocker lock(&m_mutex);
    Menu* m = menuOf(menu);
    if (!m || m->singleton)
        return Outcome::failure("no such command or directory", true);
    const auto it = locate(*m, idOrName);
    if (it == m->rows.end())
        return Outcome::failure("no such item", true);
    Outcome o;
    o.row = *it;
    o.id = it->value(".id", std::string());
    m->rows.erase(it);
    return o;
}

// Loads a menu wholesale, creating it if needed. Rows keep an .id they bring and get a new one
// otherwise; the unique key and the allowed values are not checked.
void RouterModel::replaceRows(const std::string& menu, Rows rows)
{
    QMutexLocker lock(&m_mutex);
    Menu& m = m_menus[menu];
    m.rows.clear();
    m.rows.reserve(rows.size());
    for (Row& row : rows) {
        Row text = asRouterText(row);
        if (!text.contains(".id")) {
            Row withId = Row::object();
            withId[".id"] = nextId();
            for (auto it = text.begin(); it != text.end(); ++it)
                withId[it.key()] = it.value();
            text = std::move(withId);
        }
        m.rows.push_back(std::move(text));
    }
}

std::size_t RouterModel::count(const std::string& menu) const
{
    QMutexLocker lock(&m_mutex);
    const Menu* m = menuOf(menu);
    return m ? m->rows.size() : 0;
}

// The menu need not exist, and a command already registered under the same menu and name is
// replaced. One called print or add takes the place of the built-in command in execute.
void RouterModel::setCommand(const std::string& menu, const std::string& name, Command command)
{
    QMutexLocker lock(&m_mutex);
    m_commands[{menu, name}] = std::move(command);
}

RouterModel::Outcome RouterModel::execute(const std::string& menu, const std::string& command,
                                          const Row& arguments)
{
    QMutexLocker lock(&m_mutex);
    if (std::optional<Outcome> custom = runCommand(menu, command, arguments))
        return *custom;
    if (!menuOf(menu))
        return Outcome::failure("no such command or directory (" + menu + ")", true);

    std::vector<std::string> ids;
    // .id wins over numbers when both are given as text; *1,*A names two rows.
    for (const char* key : {".id", "numbers"}) {
        const auto it = arguments.find(key);
        if (it != arguments.end() && it->is_string()) {
            ids = splitList(it->get<std::string>());
            break;
        }
    }
    Outcome out;
    if (command == "print") {
        Filter filter;
        const auto query = arguments.find(".query");
        if (query != arguments.end() && query->is_array())
            for (const Row& item : *query) {
                const std::string text = item.is_string() ? item.get<std::string>() : std::string();
                const auto eq = text.find('=');
                if (eq != std::string::npos && eq > 0)
                    filter.emplace_back(text.substr(0, eq), text.substr(eq + 1));
            }
        const auto proplist = arguments.find(".proplist");
        const std::vector<std::string> keys =
            proplist == arguments.end() ? std::vector<std::string>{} : proplistOf(*proplist);
        for (const Row& row : rows(menu, filter))
            out.rows.push_back(keys.empty() ? row : project(row, keys));
        return out;
    }
    if (command == "add")
        return add(menu, arguments);
    if (command == "set") {
        Row properties = arguments;
        // Left in, numbers would be stored as a property of the row; set skips .id by itself.
        properties.erase("numbers");
        for (const std::string& id : ids) {
            const Outcome changed = set(menu, id, properties);
            if (!changed.ok)
                return changed;
        }
        return out;
    }
    if (command == "remove") {
        if (ids.empty())
            return Outcome::failure("no such item");
        // Every id is checked before the first removal, so one unknown id leaves all the rows in
        // place.
        for (const std::string& id : ids)
            if (!find(menu, id))
                return Outcome::failure("no such item (" + id + ")");
        for (const std::string& id : ids)
            remove(menu, id);
        return out;
    }
    return Outcome::failure("no such command (" + command + ")");
}

// An empty optional means that no such command is registered, which callers keep apart from a
// command that ran and failed. The command runs with the mutex held: it may call the model on this
// thread, but must not wait for another thread that does.
std::optional<RouterModel::Outcome> RouterModel::runCommand(const std::string& menu, const std::string& name,
                                                            const Row& arguments)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_commands.find({menu, name});
    if (it == m_commands.end())
        return std::nullopt;
    return it->second(*this, arguments);
}

// Text stays as it is, booleans become the words true and false, and other values are dumped as
// JSON, so the number 5 is stored as the text 5 and null as the text null. Input that is no object
// gives an empty object.
RouterModel::Row RouterModel::asRouterText(const Row& properties)
{
    Row out = Row::object();
    if (!properties.is_object())
        return out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it->is_string())
            out[it.key()] = it.value();
        else if (it->is_boolean())
            out[it.key()] = it->get<bool>() ? "true" : "false";
        else
            out[it.key()] = it->dump();
    }
    return out;
}

// Empty parts are dropped: a,,b gives a and b. After a trailing comma start equals the length,
// which substr accepts.
std::vector<std::string> RouterModel::splitList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty())
            out.push_back(part);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Accepts comma-separated text or an array of texts. Anything else gives no keys, which callers
// take as a request for whole rows.
std::vector<std::string> RouterModel::proplistOf(const Row& value)
{
    if (value.is_string())
        return splitList(value.get<std::string>());
    std::vector<std::string> keys;
    if (value.is_array())
        for (const Row& key : value)
            if (key.is_string())
                keys.push_back(key.get<std::string>());
    return keys;
}

RouterModel::Row RouterModel::project(const Row& row, const std::vector<std::string>& keys)
{
    Row out = Row::object();
    for (auto it = row.begin(); it != row.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) != keys.end())
            out[it.key()] = it.value();
    return out;
}

// Ids are upper-case hexadecimal after an asterisk: a counter of 26 gives *1A. The counter goes up
// at each call, so removing a row does not free its id. Callers hold the mutex.
std::string RouterModel::nextId()
{
    char id[16];
    std::snprintf(id, sizeof id, "*%X", m_nextId++);
    return id;
}

// The caller must hold the mutex and stop using the pointer before releasing it, since another
// thread may then erase the menu. When a flash folder is set, syncFlash runs before the file menu
// is looked up, so the lookup sees its result.
RouterModel::Menu* RouterModel::menuOf(const std::string& menu)
{
    if (menu == kFileMenu && !m_flashFolder.isEmpty())
        syncFlash();
    const auto it = m_menus.find(menu);
    return it == m_menus.end() ? nullptr : &it->second;
}

const RouterModel::Menu* RouterModel::menuOf(const std::string& menu) const
{
    return const_cast<RouterModel*>(this)->menuOf(menu);
}

// Finds the first row whose .id or name equals the text. Text that begins with an asterisk is
// compared with ids only, so *5 does not pick a row merely named *5. A miss returns the end
// iterator, which callers must test before use.
RouterModel::Rows::iterator RouterModel::locate(Menu& menu, const std::string& idOrName)
{
    return std::find_if(menu.rows.begin(), menu.rows.end(), [&](const Row& row) {
        return row.value(".id", std::string()) == idOrName ||
               (!idOrName.empty() && idOrName[0] != '*' && row.value("name", std::string()) == idOrName);
    });
}

}  // namespace kiv::test
