// The program's file picker: Qt's dialog opened without a nested event loop.

#include "backup_test_helpers.h"

#include "core/utils/detach.h"
#include "widgets/qt_file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>

using namespace kiv;
using namespace kiv::test;

namespace {

// Processes events for up to ten seconds until a file dialog is visible, and returns null if none
// appears, so callers check the result. Asking for visibility passes over a dialog that was
// already answered but not yet destroyed.
QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    }, 10'000);
    return found;
}

}  // namespace

TEST(QtFilePicker, AnswersTheChosenFileOrNothing)
{
    const QString path = PerTestEnvironment::home() + QStringLiteral("/Downloads/backup.db");
    writeBytes(path, "SQLite format 3");
    QtFilePicker picker;
    // The outer optional is empty while the pick is still running; the inner one is empty when it
    // ended without a file.
    std::optional<std::optional<QString>> result;
    auto pick = [&] {
        result.reset();
        // The lambda captures nothing because the closure is a temporary that is gone while the
        // coroutine is suspended. The picker and the result come in as reference parameters and
        // have to outlive the pick.
        detach([](QtFilePicker& p, std::optional<std::optional<QString>>& out) -> QCoro::Task<void> {
            out = co_await p.pickFile({QStringLiteral("db"), QStringLiteral("zip")});
        }(picker, result));
        return openDialog();
    };

    QFileDialog* dialog = pick();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("*.db *.zip")});
    dialog->selectFile(path);
    // QFileDialog makes accept protected, while QDialog declares it public, hence the cast.
    static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10'000));
    EXPECT_EQ(*result, path);

    dialog = pick();
    ASSERT_TRUE(dialog);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10'000));
    EXPECT_FALSE(*result);

    // A dialog that goes away without an answer (its window closed with the program) is a cancel.
    dialog = pick();
    ASSERT_TRUE(dialog);
    delete dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10'000));
    EXPECT_FALSE(*result);
}
