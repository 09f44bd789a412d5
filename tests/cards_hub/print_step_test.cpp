// The console's print step for a run's sheets: a question naming how many cards of the sheets
// are not on the router yet comes before the print dialog; the dialog, one for all parts, is
// named after the run; the parts go to the printer as one job, or beside the chosen file.

#include "support/screen_helpers.h"
#include "support/test_helpers.h"

#include "core/utils/detach.h"
#include "widgets/confirm_dialog.h"
#include "widgets/cups_print_sink.h"

#include <QApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Polls the top-level windows for up to five seconds while events keep running, and returns a
// visible one of type T or nullptr. Checking that no dialog opens therefore takes the full five
// seconds.
template <typename T>
T* openDialog()
{
    T* found = nullptr;
    QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    }, 5000);
    return found;
}

// Builds a run of 1,000 cards in three parts. Files and document names are filled in the same
// pass, so the entries at one index belong to the same part. With notOnRouter at 0 there is
// nothing to ask about.
PrintRun threeParts(int notOnRouter, const QString& lang = QStringLiteral("en"))
{
    PrintRun run;
    run.batchId = QStringLiteral("BTCH_Gold_20260101_120000_ABCDEF12");
    run.profileName = QStringLiteral("Gold");
    run.cardCount = 1000;
    run.notOnRouter = notOnRouter;
    run.languageCode = lang;
    for (int i = 1; i <= 3; ++i) {
        run.files << QStringLiteral("/cards/part%1.pdf").arg(i);
        run.documentNames << run.batchId + QStringLiteral("_Cards_Part%1of3.pdf").arg(i);
    }
    return run;
}

TEST(PrintStepTest, CardsNotOnTheRouterAreNamedBeforeTheDialog)
{
    CupsPrintSink sink;
    struct Case {
        const char* lang;
        const char* text;
        const char* title;
    };
    const Case cases[] = {
        {"en",
         "291 of the 1,000 cards on these sheets are not on the router yet. They are queued and go out when the router "
         "answers; until then they cannot log in.",
         "Print Gold: 1,000 cards (BTCH_Gold_20260101_120000_ABCDEF12)"},
        {"ar",
         "291 من أصل 1,000 بطاقة في هذه الأوراق ليست على الراوتر بعد. إنها في الانتظار وتُرسل عندما يستجيب الراوتر؛ "
         "ولا يمكن الدخول بها حتى ذلك الحين.",
         "طباعة Gold: 1,000 بطاقة (BTCH_Gold_20260101_120000_ABCDEF12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        bool done = false;
        // The lambda captures nothing on purpose: captures would die with the temporary lambda,
        // while parameters live in the coroutine's frame. The run is moved in by value; the sink
        // and the flag are references, so both must outlive the task.
        detach([](CupsPrintSink& s, PrintRun run, bool& d) -> QCoro::Task<void> {
            co_await s.printRun(std::move(run));
            d = true;
        }(sink, threeParts(291, QString::fromLatin1(c.lang)), done));
        auto* question = openDialog<ConfirmDialog>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(shown(question->findChild<QLabel*>(QStringLiteral("confirm_dialog_text"))->text()), QString::fromUtf8(c.text));
        EXPECT_EQ(shown(question->windowTitle()), QString::fromUtf8(c.title));
        // Not now: no print dialog follows.
        question->cancelButton()->click();
        // The flag is set after printRun has returned, so this shows that declining ends the whole
        // step. It also keeps the task from outliving the flag, which is local to this pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        EXPECT_EQ(openDialog<QPrintDialog>(), nullptr);
    }
}

TEST(PrintStepTest, OneDialogNamedAfterTheRunOffersEveryPart)
{
    CupsPrintSink sink;
    bool done = false;
    // Every card on the router: straight to the dialog.
    detach([](CupsPrintSink& s, bool& d) -> QCoro::Task<void> {
        co_await s.printRun(threeParts(0));
        d = true;
    }(sink, done));
    auto* dialog = openDialog<QPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Gold: 1,000 cards (BTCH_Gold_20260101_120000_ABCDEF12)"));
    // Cancelling must end the run for the three parts together, as the wait below and the search
    // for another dialog check.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(openDialog<QPrintDialog>(), nullptr) << "a second dialog for the next part";

    // Printer, title and copies follow their lp options. The "--" ends the options, so a path
    // starting with a dash is still read as a file, and both paths go into one command in part
    // order.
    EXPECT_EQ(CupsPrintSink::lpArguments(QStringLiteral("office"), QStringLiteral("B_Cards"), 2,
                                         {QStringLiteral("/c/p1.pdf"), QStringLiteral("/c/p2.pdf")}),
              (QStringList{"-d", "office", "-t", "B_Cards", "-n", "2", "--", "/c/p1.pdf", "/c/p2.pdf"}));
    // A single part keeps the chosen name. With more parts the suffix goes before the extension,
    // so cards.pdf as part 2 of 3 becomes cards_Part2of3.pdf, and a name without an extension
    // gains .pdf.
    const std::tuple<const char*, int, int, const char*> parts[] = {
        {"/out/cards.pdf", 1, 1, "/out/cards.pdf"},
        {"/out/cards.pdf", 2, 3, "/out/cards_Part2of3.pdf"},
        {"/out/cards", 1, 2, "/out/cards_Part1of2.pdf"},
    };
    for (auto [chosen, index, total, expected] : parts)
        EXPECT_EQ(CupsPrintSink::partFileName(QString::fromLatin1(chosen), index, total), QString::fromLatin1(expected)) << chosen;
}

}  // namespace
