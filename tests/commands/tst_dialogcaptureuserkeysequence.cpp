/*
 * Opens the key capture dialog on a ShortcutEntry, feeds it synthetic key events and checks the
 * key text, the song flag and the label styles it reports. The tests share one entry, which the
 * dialog receives by pointer, so init() restores its keys and song flag before each test function
 * and each data row. Expected texts use the platform's native key names, as the dialog's own text
 * does.
 */
#include "commands/dialogcaptureuserkeysequence.h"
#include "commands/shortcutentry.h"

#include "testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QLabel* label(QWidget& dialog, const char* name)
{
    // The lookup goes by object name and gives null when no label matches, so the names used below
    // must stay equal to those set in the dialog.
    return dialog.findChild<QLabel*>(QLatin1String(name));
}

bool highlighted(QLabel* shown)
{
    // The highlight is read from the style sheet: a label that does not mention "white" counts as
    // highlighted, even one with an empty style sheet.
    return !shown->styleSheet().contains(QLatin1String("white"));
}

} // namespace

// The key capture dialog: which key combinations it captures, and what it gives back.
class TestDialogCaptureUserKeySequence : public QObject {
    Q_OBJECT

private:
    ShortcutEntry entry{QStringLiteral("Toggle Record/Pause"), 4};

private Q_SLOTS:
    void init()
    {
        entry.defaultKey = QKeySequence(QStringLiteral("R"));
        entry.activeKey = QKeySequence(QStringLiteral("R"));
        entry.songSpecific = false;
    }

    // Shift joins letters and named keys only; modifier keys alone are no shortcut.
    void keysAreCaptured_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("captured");
        QTest::newRow("Ctrl+Shift+A")
            << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText);
        // The symbol already contains the Shift that typed it: Key_Exclam with Shift is expected
        // back as "!" alone, while F5 below keeps its Shift.
        QTest::newRow("shifted 1") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier)
                                   << QKeySequence(Qt::Key_Exclam).toString(QKeySequence::NativeText);
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier)
                                  << QKeySequence(Qt::SHIFT | Qt::Key_F5).toString(QKeySequence::NativeText);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier)
                                << QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText);
        // Nothing is captured here, so the text stays at the entry's active key, R from init().
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "R";
    }
    void keysAreCaptured()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        DialogCaptureUserKeySequence dialog(nullptr, &entry);
        dialog.show();
        QTest::keyPress(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(dialog.newKeyText(), "captured");
        // A plain QDialog closes on Escape, so the Escape row needs the dialog to stay open after
        // capturing it.
        QVERIFY(dialog.isVisible());
    }

    // A key that a command of the window already uses is captured instead of running the
    // command: the dialog claims the shortcut override, and the key typed through the
    // shortcut map reaches it.
    void keysInUseAreCaptured_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("T") << int(Qt::Key_T) << int(Qt::NoModifier);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }
    void keysInUseAreCaptured()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QKeySequence sequence{QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))};
        QMainWindow window;
        auto* command = new QAction(&window);
        command->setShortcut(sequence);
        // With the default window context the command could not fire while the dialog is the
        // active window, and the zero count below would prove nothing.
        command->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(command);
        const QSignalSpy ran(command, &QAction::triggered);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogCaptureUserKeySequence dialog(&window, &entry);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers));
        // Events start out accepted; without this the check below would pass even if the dialog
        // left the override alone.
        override.ignore();
        QApplication::sendEvent(&dialog, &override);
        QVERIFY(override.isAccepted());

        QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ran.count(), 0);
        QCOMPARE(dialog.newKeyText(), sequence.toString(QKeySequence::NativeText));
        QVERIFY(dialog.isVisible());
    }

    // Accepted without a key the actual key comes back; the song box still counts.
    void withoutAKeyTheActualKeyStays()
    {
        // This differs from the default key R, so the result shows that the active key is returned
        // and not the default.
        entry.activeKey = QKeySequence(QStringLiteral("Ctrl+R"));
        DialogCaptureUserKeySequence dialog(nullptr, &entry);
        QVERIFY(highlighted(label(dialog, "labelActualShortcut")));
        QVERIFY(highlighted(label(dialog, "labelNewShortcut")));
        dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxSongSpecific"))->setChecked(true);
        QCOMPARE(dialog.newKeyText(), QStringLiteral("Ctrl+R"));
        QVERIFY(dialog.isSongSpecific());
    }

    // Reset gives the default key back and takes the highlight off.
    void resetGivesTheDefault()
    {
        DialogCaptureUserKeySequence dialog(nullptr, &entry);
        // A key is captured first so that reset has something to undo: T must give way to R.
        QTest::keyPress(&dialog, Qt::Key_T);
        QVERIFY(highlighted(label(dialog, "labelNewShortcut")));
        dialog.findChild<QPushButton*>(QStringLiteral("pushButtonResetTodefault"))->click();
        QCOMPARE(dialog.newKeyText(), QStringLiteral("R"));
        QVERIFY(!highlighted(label(dialog, "labelNewShortcut")));
        QVERIFY(!highlighted(label(dialog, "labelActualShortcut")));
    }
};

CADENZIO_TEST_MAIN(TestDialogCaptureUserKeySequence)
#include "tst_dialogcaptureuserkeysequence.moc"
