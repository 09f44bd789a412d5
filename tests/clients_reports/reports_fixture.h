#pragma once
// The shops' reports over the registry holder (a database of the test's own, written through the
// real repository; 15 June 2026 at noon, the owner signed in), with the filter dialogs driven as
// a user does.

#include "clients_registry/clients_fixture.h"

#include "core/locale/locale_provider.h"
#include "features/clients_registry/models/filter_selection_model.h"
#include "features/clients_registry/widgets/reports/report_filter_dialog.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"

#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace kiv::test {

class ReportsFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
    }

    void TearDown() override
    {
        FloatingMessages::setPresenter({});
        ClientsFixture::TearDown();
    }

    void putShop(const QString& id, const QString& name, const QString& zone, const QString& address = QStringLiteral("Main St"))
    {
        sync(clients().saveShop(Shop({.id = id,
                                      .name = name,
                                      .address = address,
                                      .location = zone,
                                      .ownerName = QStringLiteral("Owner"),
                                      .ownerPhone = QStringLiteral("0555")})));
        if (m_registry)
            EXPECT_TRUE(waitUntil([&] { return findShop(id).has_value(); }));
    }

    // The filter dialog opened under `owner`, once shown.
    ReportFilterDialog* dialogOf(QWidget* owner)
    {
        ReportFilterDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = owner->findChild<ReportFilterDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    // The labels and ticks of the dialog's rows.
    static QStringList rowsOf(const ReportFilterDialog& dialog)
    {
        QStringList rows;
        const QAbstractItemModel* m = dialog.list()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << (m->data(m->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("[x] ")
                                                                                      : QStringLiteral("[ ] ")) +
                        m->data(m->index(r, 0)).toString();
        return rows;
    }

    // Clicks a row of the dialog's list as a user does.
    static void clickRow(ReportFilterDialog& dialog, int row)
    {
        QListView* list = dialog.list();
        const QRect box = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }

    // Ends the dialog with a click of its button, and lets the caller take the answer.
    static void press(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Runs a Python script with the arguments; answers what it printed.
    static QByteArray python(const char* script, const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    }

    LocaleProvider locale;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
