// The holder tree: declaration order, which holders exist at once and which on first read, the
// proxy rules, and the borrowed watchdog; with stand-ins for the holders of the ten rows.

#include "providers/provider_tree.h"

#include <gtest/gtest.h>

using namespace kiv;
using Creation = ProviderTree::Creation;

namespace {

QStringList g_made;

// Q_OBJECT in a .cpp file needs the .moc include at the end. The structs below add no signals, so
// they inherit changed() without a macro of their own.
class StandIn : public QObject {
    Q_OBJECT
public:
    explicit StandIn(QString name) : m_name(std::move(name)) { g_made << m_name; }
    void notify() { emit changed(); }
Q_SIGNALS:
    void changed();

private:
    QString m_name;
};

#define STAND_IN(Name)                                 \
    struct Name : StandIn {                            \
        Name() : StandIn(QStringLiteral(#Name)) {}     \
    };
STAND_IN(Locale)
STAND_IN(Rbac)
STAND_IN(Voucher)
STAND_IN(Settings)
STAND_IN(Financial)

struct Watchdog : StandIn {
    Watchdog() : StandIn(QStringLiteral("Watchdog")) {}
};
// The router configuration makes its watchdog with itself.
struct RouterConfig : StandIn {
    // The base constructor runs first, so the router configuration enters the list before its
    // watchdog.
    RouterConfig() : StandIn(QStringLiteral("RouterConfig")) { watchdog = std::make_unique<Watchdog>(); }
    // Destroyed as a member of the derived struct, before the QObject base emits destroyed; the
    // watchdog's signal therefore comes ahead of its owner's.
    std::unique_ptr<Watchdog> watchdog;
};
struct Backup : StandIn {
    explicit Backup(RouterConfig& r) : StandIn(QStringLiteral("Backup")), router(&r) {}
    RouterConfig* router;
};
struct Clients : StandIn {
    Clients() : StandIn(QStringLiteral("Clients")) {}
    Voucher* voucher = nullptr;
    Financial* financial = nullptr;
    // Counts runs of the proxy's update callback, the first one included.
    int updates = 0;
};
struct Inventory : StandIn {
    Inventory() : StandIn(QStringLiteral("Inventory")) {}
    int updates = 0;
};

// Factory for holders that need no other: it ignores the tree and hands over ownership.
template <typename T>
std::function<std::unique_ptr<T>(ProviderTree&)> plain()
{
    return [](ProviderTree&) { return std::make_unique<T>(); };
}

void declareTen(ProviderTree& tree)
{
    tree.declare<Locale>("Locale", Creation::lazy, plain<Locale>());
    tree.declare<Rbac>("Rbac", Creation::lazy, plain<Rbac>());
    tree.declare<RouterConfig>("RouterConfig", Creation::lazy, plain<RouterConfig>());
    tree.declare<Voucher>("Voucher", Creation::lazy, plain<Voucher>());
    // Reading the router configuration inside the factory makes it, although it is declared lazy,
    // so it is created just before the backup holder.
    tree.declare<Backup>("Backup", Creation::atOnce,
                         [](ProviderTree& t) { return std::make_unique<Backup>(t.read<RouterConfig>()); });
    // A raw pointer into the router configuration's unique_ptr: the tree hands it out but must not
    // delete it.
    tree.declareBorrowed<Watchdog>("Watchdog", Creation::atOnce,
                                   [](ProviderTree& t) { return t.read<RouterConfig>().watchdog.get(); });
    tree.declare<Settings>("Settings", Creation::atOnce, plain<Settings>());
    tree.declare<Financial>("Financial", Creation::lazy, plain<Financial>());
    // The callback receives the dependencies in the order of the template arguments after the
    // proxy's own type.
    tree.declareProxy<Clients, Voucher, Financial>("Clients", Creation::lazy, plain<Clients>(),
                                                   [](Clients& c, Voucher& v, Financial& f) {
                                                       c.voucher = &v;
                                                       c.financial = &f;
                                                       ++c.updates;
                                                   });
    tree.declareProxy<Inventory, Voucher>("Inventory", Creation::lazy, plain<Inventory>(),
                                          [](Inventory& i, Voucher&) { ++i.updates; });
}

}  // namespace

TEST(ProviderTree, DeclaredOrderAtOnceAndLazyHolders)
{
    g_made.clear();
    ProviderTree tree;
    declareTen(tree);
    EXPECT_EQ(tree.declaredNames(), (QStringList{"Locale", "Rbac", "RouterConfig", "Voucher", "Backup", "Watchdog",
                                                 "Settings", "Financial", "Clients", "Inventory"}));
    EXPECT_TRUE(g_made.isEmpty());
    tree.build();
    // The router configuration comes with the backup holder that reads it; the watchdog is the
    // one it made, there from the start.
    EXPECT_EQ(tree.creationOrder(), (QStringList{"RouterConfig", "Backup", "Watchdog", "Settings"}));
    EXPECT_EQ(&tree.read<Watchdog>(), tree.read<RouterConfig>().watchdog.get());
    EXPECT_FALSE(tree.isCreated<Locale>());
    EXPECT_FALSE(tree.isCreated<Rbac>());
    EXPECT_FALSE(tree.isCreated<Clients>());

    tree.read<Rbac>();
    EXPECT_EQ(tree.creationOrder().last(), QStringLiteral("Rbac"));
    EXPECT_EQ(&tree.read<Rbac>(), &tree.read<Rbac>());
    // Three reads above, one construction: later reads return the stored holder.
    EXPECT_EQ(g_made.count(QStringLiteral("Rbac")), 1);
}

TEST(ProviderTree, ProxiesKeepTheirIdentityAcrossChanges)
{
    ProviderTree tree;
    declareTen(tree);
    tree.build();
    Clients& clients = tree.read<Clients>();
    EXPECT_TRUE(tree.isCreated<Voucher>());
    EXPECT_TRUE(tree.isCreated<Financial>());
    EXPECT_EQ(clients.voucher, &tree.read<Voucher>());
    EXPECT_EQ(clients.financial, &tree.read<Financial>());
    EXPECT_EQ(clients.updates, 1);
    // Read before the notifications, so its first update is already counted when they arrive.
    Inventory& inventory = tree.read<Inventory>();

    tree.read<Voucher>().notify();
    tree.read<Financial>().notify();
    EXPECT_EQ(&tree.read<Clients>(), &clients);
    // One update at creation, one for Voucher and one for Financial make 3. Inventory depends on
    // Voucher alone, so it stops at 2.
    EXPECT_EQ(clients.updates, 3);
    EXPECT_EQ(&tree.read<Inventory>(), &inventory);
    EXPECT_EQ(inventory.updates, 2);
}

TEST(ProviderTree, OwnedHoldersGoInReverseCreationOrderAndBorrowedOnesStay)
{
    // Declared outside the block because the lambdas still append to it while the tree is being
    // destroyed.
    QStringList destroyed;
    {
        ProviderTree tree;
        declareTen(tree);
        tree.build();
        // Made after the holders that build() creates, so it has to be the first of the watched
        // ones to go.
        tree.read<Clients>();
        QObject::connect(&tree.read<Backup>(), &QObject::destroyed, [&] { destroyed << "Backup"; });
        QObject::connect(&tree.read<RouterConfig>(), &QObject::destroyed, [&] { destroyed << "RouterConfig"; });
        QObject::connect(&tree.read<Clients>(), &QObject::destroyed, [&] { destroyed << "Clients"; });
        QObject::connect(&tree.read<Watchdog>(), &QObject::destroyed, [&] { destroyed << "Watchdog"; });
    }
    // The watchdog goes with its router configuration, not before.
    EXPECT_EQ(destroyed, (QStringList{"Clients", "Backup", "Watchdog", "RouterConfig"}));
}

#include "provider_tree_test.moc"
