#pragma once
// An in-memory RouterOS router for the wire-level test peers: menus of rows keyed by path
// ("ip/hotspot/user", "system/resource"), the admin login and custom commands. The REST peer
// serves it over HTTP(S); a socket-API peer can serve the same model. Thread-safe: the peers
// run on their own threads while tests read and change the model.

#include <QMutex>
#include <QString>

#include <cstdint>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test {

class RouterModel {
public:
    using Row = nlohmann::ordered_json;
    using Rows = std::vector<Row>;
    using Filter = std::vector<std::pair<std::string, std::string>>;  // key = value, all must match

    // What an add, set, remove or command did. On failure `error` holds the router's text
    // ("failure: already have …", "no such item").
    struct Outcome {
        bool ok = true;
        bool notFound = false;
        std::string error;
        Row row;    // the added or changed row
        Rows rows;  // rows a command answers
        std::string id;

        static Outcome failure(std::string text, bool missing = false)
        {
            Outcome o;
            o.ok = false;
            o.notFound = missing;
            o.error = std::move(text);
            return o;
        }
    };
    // A menu command beyond print/add/set/remove (e.g. "system/backup" "save").
    using Command = std::function<Outcome(RouterModel& model, const Row& arguments)>;

    // A RouterOS 7.16.2 router with the menus the console uses, all empty but the system ones.
    RouterModel();

    // --- login of the router's API user ---
    void setLogin(const QString& user, const QString& password);
    bool checkLogin(const QString& user, const QString& password) const;
    std::pair<QString, QString> login() const;

    // --- router identity ---
    void setVersion(const std::string& version);  // written into system/resource "version"
    // The REST API exists from RouterOS 7; a v6 router answers 404 for every /rest path.
    void setRestEnabled(bool on);
    bool restEnabled() const;

    // --- menus ---
    // A list menu whose rows are unique by `uniqueKey` (empty: no uniqueness).
    void addMenu(const std::string& menu, const std::string& uniqueKey = "name");
    // A single-row menu (system/resource, system/clock).
    void setSingleton(const std::string& menu, Row row);
    void removeMenu(const std::string& menu);
    bool hasMenu(const std::string& menu) const;
    bool isSingleton(const std::string& menu) const;
    Row singleton(const std::string& menu) const;

    // --- rows ---
    Rows rows(const std::string& menu, const Filter& filter = {}) const;
    std::optional<Row> find(const std::string& menu, const std::string& idOrName) const;
    // Adds a row (values stored as text, as RouterOS gives them) under a new ".id".
    Outcome add(const std::string& menu, const Row& properties);
    Outcome set(const std::string& menu, const std::string& idOrName, const Row& properties);
    Outcome remove(const std::string& menu, const std::string& idOrName);
    // Replaces every row of a list menu, giving each row without ".id" a new one.
    void replaceRows(const std::string& menu, Rows rows);
    std::size_t count(const std::string& menu) const;

    // --- commands ---
    // A menu command as both APIs send it, with arguments as a row: "print" (".proplist" as a
    // list or comma text, ".query" as "key=value" items that must all match), "add" (the
    // properties; answers the new id), "set" and "remove" (".id" or "numbers", comma separated;
    // a remove names only existing items or removes nothing), and any custom command.
    Outcome execute(const std::string& menu, const std::string& command, const Row& arguments);
    void setCommand(const std::string& menu, const std::string& name, Command command);
    // Runs a custom command; none when the menu has no such command.
    std::optional<Outcome> runCommand(const std::string& menu, const std::string& name, const Row& arguments);

    // Only these values are accepted for a property of a menu's rows (add and set refuse others
    // with "input does not match any value of <key>").
    void restrictValues(const std::string& menu, const std::string& key, std::vector<std::string> allowed);

    // --- flash ---
    // The router's flash as a real folder (created when missing): the "file" menu lists it as it
    // is on disk (name, type, size) and its "remove" deletes the file; "system/backup" "save"
    // writes "<name>.backup", the root "export" writes "<file>.rsc"; "system/backup" "load" and
    // the root "import" need the file and are recorded. SFTP and FTP peers serve the same folder.
    void setFlashFolder(const QString& path);
    QString flashFolder() const;
    QString flashPath(const QString& fileName) const;
    // File names given to "system/backup" "load" and to "import", in order.
    std::vector<std::string> loadedBackups() const;
    std::vector<std::string> importedScripts() const;
    bool hasCommand(const std::string& menu, const std::string& name) const;

    // --- time and logins ---
    // The router's clock, in seconds since the epoch (UTC); it moves only when a test moves it.
    // A User Manager profile starts its validity when it is assigned ("starts-when" "assigned",
    // RouterOS's default) or at the user's first login ("first-auth"); each user-profile row
    // shows its "state" ("waiting", "running-active", "used") and, once started, its
    // "end-time". Hotspot users count their online time in "uptime" against "limit-uptime",
    // and a session also ends at its profile's "session-timeout".
    std::int64_t clockSeconds() const;
    void setClockSeconds(std::int64_t seconds);
    // Moves the clock: validities end, online users use their time (their sessions may end).
    void advanceClock(std::int64_t seconds);
    // A login through the User Manager (the hotspot asking over RADIUS): accepted when the user
    // and PIN match and a profile runs or can start now; a waiting first-auth profile starts.
    bool userManagerLogin(const std::string& user, const std::string& password);
    // A login against the hotspot's own users: accepted when the user and PIN match and its
    // online time is not used up; adds the user's entry to "ip/hotspot/active".
    bool hotspotLogin(const std::string& user, const std::string& password);
    void hotspotLogout(const std::string& user);
    // A RouterOS duration ("1d", "4w2d", "90m", "3888000s") in seconds; none for "unlimited",
    // an empty or unreadable text.
    static std::optional<std::int64_t> durationSeconds(const std::string& text);
    static std::string durationText(std::int64_t seconds);

    // Scripts run by the root command "execute" ({"script": …}) or by "system/script" "run", in
    // order.
    std::vector<std::string> executedScripts() const;

    // Values as RouterOS writes them: strings as they are, flags "true"/"false", numbers in
    // decimal.
    static Row asRouterText(const Row& properties);
    // Only the listed keys of a row, in the row's order.
    static Row project(const Row& row, const std::vector<std::string>& keys);
    // ".proplist" given as a JSON list or as comma-separated text.
    static std::vector<std::string> proplistOf(const Row& value);
    static std::vector<std::string> splitList(const std::string& text);

private:
    struct Menu {
        bool singleton = false;
        std::string uniqueKey;
        Rows rows;
    };
    Menu* menuOf(const std::string& menu);
    const Menu* menuOf(const std::string& menu) const;
    static Rows::iterator locate(Menu& menu, const std::string& idOrName);
    // A new user-profile row's state and end time, as the User Manager gives them.
    void startUserProfile(Row& assignment, const Row& profile);
    void settleUserManager();
    std::string nextId();  // "*1", "*2", … "*A", as RouterOS numbers items
    // The "file" menu as the flash folder holds it now; known names keep their ids.
    void syncFlash();
    void addFlashCommands();
    static inline const std::string kFileMenu = "file";

    mutable QRecursiveMutex m_mutex;
    std::map<std::string, Menu> m_menus;
    std::map<std::pair<std::string, std::string>, Command> m_commands;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_allowedValues;
    std::vector<std::string> m_scripts;
    // The first property of a row that holds a value the menu does not accept; empty when none.
    std::string refusedValue(const std::string& menu, const Row& row) const;
    QString m_user = QStringLiteral("admin");
    QString m_password;
    bool m_restEnabled = true;
    QString m_flashFolder;
    std::vector<std::string> m_loadedBackups;
    std::vector<std::string> m_importedScripts;
    unsigned m_nextId = 1;
    std::int64_t m_clockSeconds = 1733043600;  // 2024-12-01 09:00:00 UTC, the system clock's noon in Baghdad
};

}  // namespace kiv::test
