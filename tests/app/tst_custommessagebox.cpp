/*
 * Exercises the helpers that show message boxes: two return at once and leave a non-modal box on
 * screen, one blocks until its question is answered. The non-modal tests look their box up among
 * the top-level widgets by title and then follow it with a QPointer, whose turning null proves
 * that the closed box was deleted. For the blocking question the order is reversed: the checks and
 * the key press are queued first, then the box is opened.
 */
#include "app/custommessagebox.h"
#include "app/myqdialog.h"

#include "testmain.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// Returns the first visible match, so boxes that are open together need different titles; null
// when there is none, which callers check before going on.
CustomMessageBox* visibleBox(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CustomMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

} // namespace

class TestCustomMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nonModalBoxes_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::newRow("information") << false;
        QTest::newRow("warning") << true;
    }
    void nonModalBoxes()
    {
        QFETCH(bool, warning);
        // A dialog that stays on top is already up: the box goes above it too.
        MyQDialog dialog;
        dialog.setAlwaysOnTop(true);
        dialog.show();
        QWidget parent;
        if (warning)
            showNonModalWarningBox(&parent, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Cancel);
        else
            showNonModalMessageBox(&parent, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Cancel);
        QPointer<CustomMessageBox> box = visibleBox("Title");
        QVERIFY(box);
        QVERIFY(!box->isModal());
        QCOMPARE(box->icon(), warning ? QMessageBox::Warning : QMessageBox::Information);
        QCOMPARE(box->text(), QString("Text"));
        QCOMPARE(box->parentWidget(), &parent);
        QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // The flag is checked on the widget and again on the QWindow behind it, which is what the
        // window system works with.
        QVERIFY(box->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        box->button(QMessageBox::Ok)->click();
        // The deletion may have to wait for the event loop, so this keeps processing events until
        // the pointer is null or the time is up.
        QTRY_VERIFY_WITH_TIMEOUT(!box, slowMachineTimeoutMs);
    }

    void closeButtonDeletesTheBoxToo()
    {
        showNonModalMessageBox(nullptr, "Closing", "Text");
        QPointer<CustomMessageBox> box = visibleBox("Closing");
        QVERIFY(box);
        QVERIFY(box->close());
        QTRY_VERIFY_WITH_TIMEOUT(!box, slowMachineTimeoutMs);
    }

    void severalBoxesStayOpen()
    {
        showNonModalMessageBox(nullptr, "First", "Text");
        showNonModalWarningBox(nullptr, "Second", "Text");
        QPointer<CustomMessageBox> first = visibleBox("First");
        QPointer<CustomMessageBox> second = visibleBox("Second");
        QVERIFY(first && second);
        first->close();
        second->close();
        QTRY_VERIFY_WITH_TIMEOUT(!first && !second, slowMachineTimeoutMs);
    }

    void questionReturnsTheAnswer_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("Return takes the default") << int(Qt::Key_Return) << int(QMessageBox::No);
        // The question has both No and Cancel; Escape must give Cancel, the button with the reject
        // role, and not the default No.
        QTest::newRow("Escape takes the rejecting button") << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
    }
    void questionReturnsTheAnswer()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        bool seen = false;
        // Must be queued before the call below, which returns only after an answer: the timer
        // fires inside the box's own event loop.
        QTimer::singleShot(0, this, [&seen, key] {
            auto* box = qobject_cast<CustomMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->icon(), QMessageBox::Question);
            QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QTest::keyClick(box, Qt::Key(key));
        });
        const QMessageBox::StandardButton result = showModalQuestionBox(
            nullptr, "Question", "Sure?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        // A check that fails in the lambda leaves only the lambda, so this flag tells the test
        // itself that the box was found.
        QVERIFY(seen);
        QCOMPARE(int(result), answer);
    }
};

CADENZIO_TEST_MAIN(TestCustomMessageBox)
#include "tst_custommessagebox.moc"
