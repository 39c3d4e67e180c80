/*
 * Checks how dialogs stay on top, how nested suspensions lift and restore that state, and how the
 * opacity dialog changes a window while it is open. State is read at two levels, the dialog's own
 * member and the window flags, since the wish can exist before there is a native window to apply
 * it to. Suspensions reach across dialogs, so a test has to close the ones it opens. The last test
 * uses the same keys on a plain QWindow without a dialog.
 */
#include "app/myqdialog.h"
#include "app/windowstacking.h"

#include "testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

namespace {

// A dialog that builds its form after the base constructor, as every real dialog does.
class FormDialog : public MyQDialog {
public:
    FormDialog()
        : lineEdit(new QLineEdit(this))
    {
    }
    QLineEdit* lineEdit;
};

// Asks both the widget and its native window for the flag, because a change made to one alone
// would leave them disagreeing. A widget not shown yet has no window handle and counts as not on
// top.
bool staysOnTop(QWidget& widget)
{
    return widget.windowHandle() && widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
           && widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Not the plain opposite of staysOnTop: a widget without a native window passes here, and one
// whose two flags disagree fails both checks.
bool staysNormal(QWidget& widget)
{
    return !widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint)
           && (!widget.windowHandle() || !widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

void showAndWait(QWidget& widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

QDialog* findOpacityDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed opacity dialog can still exist until its deletion comes round. Asking for a
        // visible one keeps a second search from finding the first dialog again.
        if (widget->windowTitle() == QLatin1String("Adjust Opacity") && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

QPushButton* buttonNamed(QDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestMyQDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function. It removes opacity dialogs left open or hidden,
    // so that the next test's search by title finds its own. The list is a copy, which allows
    // deleting while walking it.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QLatin1String("Adjust Opacity"))
                delete widget;
        }
    }

    void stayOnTopWantedBeforeShowAppliesAtShow()
    {
        FormDialog dialog;
        dialog.setAlwaysOnTop(true);
        QVERIFY(!dialog.isVisible());
        showAndWait(dialog);
        QVERIFY(dialog.hasNativeWindow);
        QVERIFY(staysOnTop(dialog));
        // The native window leads back to the dialog it belongs to, once it has been created by
        // showing.
        QCOMPARE(dialogForWindowHandle(dialog.windowHandle()), &dialog);
    }

    void stateSurvivesHideAndShow()
    {
        FormDialog dialog;
        dialog.setAlwaysOnTop(true);
        showAndWait(dialog);
        dialog.hide();
        dialog.show();
        QVERIFY(staysOnTop(dialog));
        dialog.setAlwaysOnTop(false);
        QVERIFY(staysNormal(dialog));
        // Changing window flags through QWidget hides the widget, so being visible afterwards
        // shows that the dialog was shown again.
        QVERIFY(dialog.isVisible());
    }

    void altTTogglesFromAChildAndIsRemembered()
    {
        FormDialog dialog;
        showAndWait(dialog);
        QVERIFY(staysNormal(dialog));
        // The key goes to the line edit, which has to leave it to the dialog. The empty text
        // checked below shows that it did not also type a letter.
        QTest::keyPress(dialog.lineEdit, Qt::Key_T, Qt::AltModifier);
        QVERIFY(staysOnTop(dialog));
        QVERIFY(dialog.alwaysOnTop);
        QVERIFY(dialog.isVisible());
        // The release does nothing, and nothing was typed.
        QTest::keyRelease(dialog.lineEdit, Qt::Key_T, Qt::AltModifier);
        QVERIFY(staysOnTop(dialog));
        QVERIFY(dialog.lineEdit->text().isEmpty());
        // An auto-repeated press toggles again.
        QTest::keyPress(dialog.lineEdit, Qt::Key_T, Qt::AltModifier);
        QVERIFY(staysNormal(dialog));
        QVERIFY(!dialog.alwaysOnTop);
        // The third press turns the state on again, this time sent to the dialog itself, and the
        // state then has to survive hiding.
        QTest::keyPress(&dialog, Qt::Key_T, Qt::AltModifier);
        dialog.hide();
        dialog.show();
        QVERIFY(staysOnTop(dialog));
    }

    void otherAltKeysPass()
    {
        FormDialog dialog;
        showAndWait(dialog);
        dialog.lineEdit->setFocus();
        QTest::keyClick(dialog.lineEdit, Qt::Key_X);
        QCOMPARE(dialog.lineEdit->text(), QString("x"));
        QTest::keyPress(dialog.lineEdit, Qt::Key_Y, Qt::AltModifier);
        QVERIFY(staysNormal(dialog));
    }

    void nestedSuspensionsRestoreAtTheOutermost()
    {
        FormDialog onTop;
        FormDialog normal;
        onTop.setAlwaysOnTop(true);
        showAndWait(onTop);
        showAndWait(normal);
        suspendAlwaysOnTop();
        // A suspension clears the member too, not just the window flag, so the former state has to
        // be kept elsewhere until the outermost restore.
        QVERIFY(!onTop.alwaysOnTop);
        QVERIFY(staysNormal(onTop));
        suspendAlwaysOnTop();
        // Two suspensions are open and this ends the inner one, so nothing comes back yet.
        restoreAlwaysOnTop();
        QVERIFY(!onTop.alwaysOnTop);
        QVERIFY(staysNormal(onTop));
        restoreAlwaysOnTop();
        QVERIFY(onTop.alwaysOnTop);
        QVERIFY(staysOnTop(onTop));
        // Only dialogs that were on top before the suspension are raised again.
        QVERIFY(staysNormal(normal));
        // A restore without an open suspension changes nothing.
        restoreAlwaysOnTop();
        QVERIFY(staysOnTop(onTop));
    }

    void aDialogMadeDuringASuspensionIsLeftAlone()
    {
        FormDialog early;
        early.setAlwaysOnTop(true);
        suspendAlwaysOnTop();
        FormDialog late;
        late.setAlwaysOnTop(true);
        showAndWait(late);
        restoreAlwaysOnTop();
        // Its own wish, made while the suspension was open, is neither held back nor undone by the
        // restore, while the earlier dialog gets its state back without having been shown.
        QVERIFY(late.alwaysOnTop);
        QVERIFY(staysOnTop(late));
        QVERIFY(early.alwaysOnTop);
        // The next suspension takes it along.
        suspendAlwaysOnTop();
        QVERIFY(!late.alwaysOnTop);
        QVERIFY(staysNormal(late));
        restoreAlwaysOnTop();
        QVERIFY(staysOnTop(late));
    }

    void opacityCancelRestores()
    {
        FormDialog dialog;
        showAndWait(dialog);
        // The handle exists only after showing, so it cannot be fetched earlier.
        QWindow* window = dialog.windowHandle();
        window->setOpacity(0.9);
        showOpacityDialog(window);
        QDialog* opacity = findOpacityDialog();
        QVERIFY(opacity);
        QVERIFY(opacity->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* slider = opacity->findChild<QSlider*>();
        auto* label = opacity->findChild<QLabel*>();
        QCOMPARE(label->text(), QString("Opacity: 90%"));
        QCOMPARE(slider->value(), 90);
        // The slider counts in percent and acts at once: 40 sets the opacity to 0.4 before any
        // button is pressed.
        slider->setValue(40);
        QCOMPARE(window->opacity(), 0.4);
        QCOMPARE(label->text(), QString("Opacity: 40%"));
        QPointer<QDialog> guard = opacity;
        buttonNamed(opacity, "Cancel")->click();
        QCOMPARE(window->opacity(), 0.9);
        // The dialog deletes itself, but not necessarily within the click, so the test waits for
        // the guarded pointer to become null.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, slowMachineTimeoutMs);
    }

    void opacityOkKeepsAndCloseRestores()
    {
        FormDialog dialog;
        showAndWait(dialog);
        QWindow* window = dialog.windowHandle();
        showOpacityDialog(window);
        QDialog* opacity = findOpacityDialog();
        opacity->findChild<QSlider*>()->setValue(30);
        buttonNamed(opacity, "OK")->click();
        QCOMPARE(window->opacity(), 0.3);

        showOpacityDialog(window);
        opacity = findOpacityDialog();
        opacity->findChild<QSlider*>()->setValue(70);
        QCOMPARE(window->opacity(), 0.7);
        opacity->close();
        // Closing counts as cancelling and goes back to the opacity found when this dialog opened.
        // That is the 0.3 accepted before, not the window's first opacity.
        QCOMPARE(window->opacity(), 0.3);
    }

    void altOOpensTheOpacityDialogAndHidingClosesIt()
    {
        FormDialog dialog;
        showAndWait(dialog);
        QTest::keyPress(dialog.lineEdit, Qt::Key_O, Qt::AltModifier);
        // Guarded because hiding the parent dialog ends in the deletion of this one.
        QPointer<QDialog> opacity = findOpacityDialog();
        QVERIFY(opacity);
        dialog.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!opacity, slowMachineTimeoutMs);
    }

    void aQmlStyleWindowGetsTheKeys()
    {
        QWindow window;
        window.resize(100, 100);
        addAlwaysOnTopMenuItems(&window);
        addAlwaysOnTopMenuItems(&window);
        // The second call must not add another child, or one key press would be handled twice and
        // toggle back.
        QCOMPARE(window.children().size(), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyPress(&window, Qt::Key_T, Qt::AltModifier);
        QVERIFY(window.flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(findWindowOfObject(window.children().first()) == &window);
    }
};

CADENZIO_TEST_MAIN(TestMyQDialog)
#include "tst_myqdialog.moc"
