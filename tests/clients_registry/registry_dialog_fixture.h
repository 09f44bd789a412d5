#pragma once
// The free cards and registry settings dialogs over the real holders: the registry holder on the
// test's own database, the users holder, a window to open them on, floating messages recorded.

#include "clients_fixture.h"

#include "core/data/local/finance_database.h"
#include "core/locale/locale_provider.h"
#include "core/platform/code_source.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "local_data/card_store_helpers.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace kiv::test {

// A reader the test types the codes into.
class TestCodeSource : public CodeSource {
public:
    bool repeatsDetections() const override { return true; }
    void read(const QString& text) { Q_EMIT detected(text, CodeSymbology::code128); }
};

class RegistryDialogFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        rbac->setActiveUser(userWith(SystemRole::kOwnerId));
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        window->show();
    }

    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                top->deleteLater();
        settle();
        window.reset();
        settle();
        rbac.reset();
        FloatingMessages::setPresenter({});
        ClientsFixture::TearDown();
    }

    // Cards "<prefix>1"… of one type in stock (or as given), numbered 1…n; their ids.
    std::vector<std::int64_t> cards(const QString& prefix, int n, const QString& type, CardSpec base = {})
    {
        base.batchId = prefix;
        base.profileName = type;
        addCards(db(), cardRun(prefix, n, base));
        std::vector<std::int64_t> ids;
        for (const QString& id : rowTexts(db(), QStringLiteral("SELECT id FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"), {prefix}))
            ids.push_back(id.toLongLong());
        return ids;
    }

    // The open dialog of that key, if any.
    template <typename D>
    D* openDialog(const QString& key)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == key && top->isVisible())
                if (auto* d = qobject_cast<D*>(top))
                    return d;
        return nullptr;
    }

    QStringList messageTexts() { return messageTextsOf(messages); }

    // The scanner's codes come from `codes`, made anew for each scanner.
    std::function<CodeSource*(QWidget*)> testCodes()
    {
        return [this](QWidget*) { return codes = new TestCodeSource; };
    }
    // The printed code of card n of the batch "BTCH_Gold_20250101_120000_A1B2C3D4".
    static QString cardCode(int n) { return QStringLiteral("CARD250101120000A1B2C3D4%1").arg(n); }
    static inline const QString kScanBatch = QStringLiteral("BTCH_Gold_20250101_120000_A1B2C3D4");

    // Reads the codes into the open scanner and presses "Use … Cards in Transaction".
    void scanAndUse(const QStringList& codeTexts)
    {
        ASSERT_TRUE(waitUntil([&] { return codes != nullptr; }));
        QWidget* scanner = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QWidget*>(QStringLiteral("card_scanner_use")))
                scanner = top;
        ASSERT_TRUE(scanner);
        auto* use = scanner->findChild<QAbstractButton*>(QStringLiteral("card_scanner_use"));
        // One code at a time: a camera-like source's code is dropped while another is handled.
        for (int i = 0; i < codeTexts.size(); ++i) {
            codes->read(codeTexts[i]);
            ASSERT_TRUE(waitUntil([&] { return use->isEnabled() && use->text().contains(QString::number(i + 1)); }))
                << codeTexts[i].toStdString() << ": " << use->text().toStdString();
        }
        use->click();
        settle();
        codes = nullptr;
    }

    LocaleProvider locale;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<QWidget> window;
    std::vector<FloatingMessage> messages;
    TestCodeSource* codes = nullptr;
};

}  // namespace kiv::test
