#include "core/di/service_locator.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {
struct Base {
    virtual ~Base() = default;
    virtual int id() const = 0;
};
struct ImplA : Base {
    int id() const override { return 1; }
};
struct ImplB : Base {
    int id() const override { return 2; }
};
struct Dependent {
    explicit Dependent(std::shared_ptr<Base> b) : base(std::move(b)) {}
    std::shared_ptr<Base> base;
};
}  // namespace

TEST(ServiceLocator, LazySingletonIsBuiltOnceAtFirstLookup)
{
    ServiceLocator locator;
    int builds = 0;
    locator.registerLazySingleton<Base>([&] {
        ++builds;
        return std::make_shared<ImplA>();
    });
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(locator.isBuilt<Base>());
    Base& first = locator.get<Base>();
    Base& second = locator.get<Base>();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(builds, 1);
}

TEST(ServiceLocator, FactoriesResolveTheirDependenciesThroughTheLocator)
{
    ServiceLocator locator;
    // This lambda runs at the first lookup of Dependent, when Base is registered too, so the order
    // of the two registrations does not matter.
    locator.registerLazySingleton<Dependent>([&] { return std::make_shared<Dependent>(locator.getShared<Base>()); });
    locator.registerLazySingleton<Base>([] { return std::make_shared<ImplA>(); });
    EXPECT_EQ(locator.get<Dependent>().base.get(), locator.getShared<Base>().get());
}

TEST(ServiceLocator, ReplacementAndUnregister)
{
    ServiceLocator locator;
    locator.registerLazySingleton<Base>([] { return std::make_shared<ImplA>(); });
    std::shared_ptr<Base> held = locator.getShared<Base>();

    locator.unregister<Base>();
    EXPECT_FALSE(locator.isRegistered<Base>());
    EXPECT_THROW(locator.get<Base>(), std::logic_error);
    EXPECT_EQ(held->id(), 1);  // whoever still holds the old instance keeps it

    locator.registerSingleton<Base>(std::make_shared<ImplB>());
    EXPECT_TRUE(locator.isRegistered<Base>());
    EXPECT_EQ(locator.get<Base>().id(), 2);
}
