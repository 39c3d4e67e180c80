// What a running modal loop holds: the widget it runs for (and whatever deletes that
// widget) outlives the loop. A deletion that comes meanwhile closes the loop first, as
// cancelled, and happens once the loop has ended and the code that ran it has returned.
#include "app/modalloops.h"

#include "testmain.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Once a loop runs, does work from inside it, on the first turn of its event loop.
void fromInsideTheLoop(std::function<void()> work)
{
    QTimer::singleShot(0, std::move(work));
}

// Deletes the widget through the one path that waits for the loops holding it.
void deleteWhenFree(QWidget* widget)
{
    afterModalLoops(widget, [widget] { delete widget; });
}

} // namespace

class TestModalLoops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a loop the deletion happens at once.
    void withoutALoopTheWorkRunsAtOnce()
    {
        auto* widget = new QWidget;
        const QPointer<QWidget> watched(widget);
        QVERIFY(!heldByModalLoop(widget));
        deleteWhenFree(widget);
        QVERIFY(watched.isNull());
    }

    // A dialog on the stack, child of the widget that opened it: the widget is deleted from
    // inside the dialog's loop. The dialog closes as cancelled, the widget is still there
    // when the loop returns, and goes at the next turn of the event loop.
    void aDeletionClosesTheDialogAndWaitsForItsLoop()
    {
        auto* opener = new QWidget;
        const QPointer<QWidget> watched(opener);
        QDialog dialog(opener);
        bool heldWhileRunning = false;
        fromInsideTheLoop([&] {
            heldWhileRunning = heldByModalLoop(opener);
            deleteWhenFree(opener);
        });
        QCOMPARE(runModal(dialog), int(QDialog::Rejected));
        QVERIFY(heldWhileRunning);
        QVERIFY(!watched.isNull());
        QVERIFY(!heldByModalLoop(opener));
        dialog.setParent(nullptr); // the dialog on the stack outlives its opener here
        QTRY_VERIFY(watched.isNull());
    }

    // A menu holds its parent and the objects named; a deletion closes it with nothing chosen.
    void aMenuIsClosedWithNothingChosen()
    {
        auto* named = new QWidget;
        const QPointer<QWidget> watched(named);
        QMenu menu;
        menu.addAction(QStringLiteral("Entry"));
        bool heldWhileRunning = false;
        fromInsideTheLoop([&] {
            heldWhileRunning = heldByModalLoop(named);
            deleteWhenFree(named);
        });
        QCOMPARE(runModalMenu(menu, QPoint(10, 10), {named}), nullptr);
        QVERIFY(heldWhileRunning);
        QVERIFY(!watched.isNull());
        QTRY_VERIFY(watched.isNull());
    }

    // The widget deleted along with another one (not its child) is held with it: a loop
    // that holds the owned widget holds the owner too, and the owner's deletion waits.
    void anOwnerMarkedAsSuchIsHeld()
    {
        auto* owner = new QWidget;
        QWidget elsewhere;
        auto* owned = new QWidget(&elsewhere);
        markDeletedWith(owned, owner);
        const QPointer<QWidget> watched(owner);
        QDialog dialog(owned);
        bool ownerHeld = false;
        fromInsideTheLoop([&] {
            ownerHeld = heldByModalLoop(owner);
            deleteWhenFree(owner);
        });
        QCOMPARE(runModal(dialog), int(QDialog::Rejected));
        QVERIFY(ownerHeld);
        QVERIFY(!watched.isNull());
        QTRY_VERIFY(watched.isNull());
        dialog.setParent(nullptr); // the dialog on the stack outlives the widget it ran for
        delete owned;
    }

    // Nested loops: the deletion of what the outer loop holds closes the outer loop (the
    // inner one, which holds nothing of it, stays until it is answered) and waits until
    // both have ended.
    void aDeletionWaitsForTheOutermostLoopHoldingIt()
    {
        auto* opener = new QWidget;
        const QPointer<QWidget> watched(opener);
        QDialog outer(opener);
        QDialog inner;
        bool stillThereAfterInner = false;
        bool innerStayedOpen = false;
        fromInsideTheLoop([&] {
            fromInsideTheLoop([&] {
                deleteWhenFree(opener);
                innerStayedOpen = inner.isVisible();
                inner.accept();
            });
            QCOMPARE(runModal(inner), int(QDialog::Accepted));
            stillThereAfterInner = !watched.isNull();
        });
        QCOMPARE(runModal(outer), int(QDialog::Rejected));
        QVERIFY(innerStayedOpen);
        QVERIFY(stillThereAfterInner);
        QVERIFY(!watched.isNull());
        outer.setParent(nullptr);
        QTRY_VERIFY(watched.isNull());
    }

    // Work for an object deleted meanwhile by other means is dropped.
    void workForAnObjectGoneMeanwhileIsDropped()
    {
        auto* opener = new QWidget;
        QDialog dialog(opener);
        bool ran = false;
        fromInsideTheLoop([&] { afterModalLoops(opener, [&ran] { ran = true; }); });
        runModal(dialog);
        dialog.setParent(nullptr);
        delete opener;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }
};

CADENZIO_TEST_MAIN(TestModalLoops)
#include "tst_modalloops.moc"
