#pragma once
// Printed production runs through the console's router session against the wire-level REST
// router, under the fake clock: the owner signed in, the session registered where the queue and
// the card holder look for it (the queue's reconnect connects the same client again), a card
// holder with the "Gold Card" template, a recording printer and the engine.

#include "router_session/queue_fixture.h"
#include "support/card_template_fixture.h"
#include "support/recording_print_sink.h"
#include "support/session_permissions.h"

#include "core/repositories/branding_repository.h"
#include "core/security/rbac_session.h"
#include "features/cards/data/voucher_provider.h"
#include "features/cards/services/production_engine_service.h"
#include "features/cards/services/session_card_router.h"

namespace kiv::test {

class ProductionPeerFixture : public QueueFixture {
protected:
    static inline const QString kGoldCard = QStringLiteral("Gold Card");

    void SetUp() override
    {
        QueueFixture::SetUp();
        SystemUser owner;
        owner.id = QStringLiteral("owner");
        owner.displayName = QStringLiteral("Owner");
        owner.role = SystemRole::owner();
        RbacSession::setActiveUser(owner);

        registeredSession(PeerKind::rest);
        client = service->gateway();
        queue->setReconnectCallback([this]() -> QCoro::Task<bool> {
            const std::shared_ptr<RouterGateway> c = client;
            co_return (co_await c->connect(QStringLiteral("127.0.0.1"), restPeer->tlsPort(), kUser, kPassword, true)).ok;
        });
        // Where the card holder finds the session to give it the template lookup.
        getIt().registerSingleton<MikroTikApiService>(std::shared_ptr<MikroTikApiService>(service.get(), [](MikroTikApiService*) {}));
        getIt().registerSingleton<BrandingRepository>(std::make_shared<BrandingRepository>());
        vouchers = std::make_unique<VoucherProvider>(repository);
        runPacedUntil([&] { return vouchers->startupFinished(); }, [](std::int64_t) {});
        vouchers->addCardTemplate(goldCardTemplate(kGoldCard));
        sink = std::make_shared<RecordingPrintSink>();
        PrintSink::setInstance(sink);
        engine = std::make_unique<ProductionEngineService>(std::make_shared<SessionCardRouter>(service.get()), vouchers.get(),
                                                           sessionPermissions(), repository);
    }

    void TearDown() override
    {
        PrintSink::setInstance(nullptr);
        engine.reset();
        vouchers.reset();
        QueueFixture::TearDown();
    }

    std::shared_ptr<RouterGateway> client;
    std::unique_ptr<VoucherProvider> vouchers;
    std::shared_ptr<RecordingPrintSink> sink;
    std::unique_ptr<ProductionEngineService> engine;
};

}  // namespace kiv::test
