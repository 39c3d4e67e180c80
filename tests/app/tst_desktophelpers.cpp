/*
 * Checks desktop helpers one by one: copying a table selection, showing and hiding the widgets of
 * a layout, watching child widgets, asking for a display order, opening a file's folder and
 * choosing a text colour. For the folder tests the handler for file URLs is replaced by an object
 * that records what would have been opened, and the session bus address is made useless, so that
 * showFileInExplorer() has to take its fallback. init() empties the record before each test, so a
 * test sees only its own folders.
 */
#include "app/desktophelpers.h"
#include "dialogs/mycheckbox.h"

#include "testmain.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// Stands in for the desktop's "open this folder": records what would have been opened.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

class TestDesktopHelpers : public QObject {
    Q_OBJECT

private:
    OpenedUrls opened;

    // Picks an entry of the menu that asks for the display order, or Escape for -1.
    void chooseDisplayOrder(int entry, bool* secondWasEnabled)
    {
        // Queued before askDisplayOrder() is called, because the menu holds that call until an
        // entry is picked. The bool behind the pointer must still exist when the timer fires.
        QTimer::singleShot(0, this, [entry, secondWasEnabled] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().at(0)->text(), QString("Display in physical order"));
            QCOMPARE(menu->actions().at(1)->text(), QString("Display in alphabetical order"));
            *secondWasEnabled = menu->actions().at(1)->isEnabled();
            if (entry < 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(menu->actions().at(entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No desktop session here, whatever the machine has: the file manager is out of reach.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cadenzio-test-bus");
        // QDesktopServices finds the method by the name given here, so open() must stay a slot of
        // that name taking a QUrl.
        QDesktopServices::setUrlHandler("file", &opened, "open");
    }
    void init() { opened.urls.clear(); }
    // The handler is a member of this object, so it is unregistered while the object still exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void tableCopy()
    {
        QTableWidget table(3, 3);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                table.setItem(row, column, new QTableWidgetItem(QString("r%1c%2").arg(row).arg(column)));
        }
        QTableWidgetItem* checkable = table.item(0, 1);
        checkable->setData(Qt::UserRole, true);
        checkable->setCheckState(Qt::Checked);
        table.item(0, 2)->setData(Qt::UserRole, true);
        table.item(0, 2)->setCheckState(Qt::Unchecked);
        table.setCellWidget(1, 0, new QPushButton("Go"));
        auto* combo = new QComboBox;
        combo->addItems({"One", "Two"});
        combo->setCurrentIndex(1);
        table.setCellWidget(1, 1, combo);
        auto* box = new MyCheckBox("box");
        box->setChecked(true);
        table.setCellWidget(1, 2, box);
        table.setCellWidget(2, 0, new QLabel("other kind"));
        table.selectAll();
        // The last row keeps only its first cell, to show that unselected cells leave no empty
        // field behind.
        table.item(2, 1)->setSelected(false);
        table.item(2, 2)->setSelected(false);
        copyTableSelectionToClipboard(&table);
        // Each cell ends in "; " and each row in a line break. A checkable cell puts its state
        // first, "X;" when checked and ";" when not, so row 0 reads r0c0, X with r0c1, and a bare
        // mark with r0c2. Buttons, combo boxes and check boxes replace the item text beneath them;
        // for the label in row 2 the item text r2c0 is copied instead.
        QCOMPARE(QApplication::clipboard()->text(), QString("r0c0; X;r0c1; ;r0c2; \nGo; Two; X;box; \nr2c0; \n"));
        table.clearSelection();
        copyTableSelectionToClipboard(&table);
        // Copying an empty selection replaces the earlier text with nothing instead of leaving it
        // on the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void layoutVisibility()
    {
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* first = new QLabel("first");
        auto* inner = new QHBoxLayout;
        auto* second = new QLabel("second");
        outer->addWidget(first);
        outer->addLayout(inner);
        inner->addWidget(second);
        window.show();
        // Only the outer layout is passed, so the second label can change only if nested layouts
        // are walked too.
        setLayoutWidgetsVisible(outer, false);
        QVERIFY(!first->isVisible() && !second->isVisible());
        setLayoutWidgetsVisible(outer, true);
        QVERIFY(first->isVisible() && second->isVisible());
        // A null layout is accepted; the call just has to return.
        setLayoutWidgetsVisible(nullptr, false);
    }

    void filterOnEveryChildWidget()
    {
        struct Counter : QWidget {
            int shows = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                shows += event->type() == QEvent::Show;
                return false;
            }
        } parent;
        auto* row = new QWidget(&parent);
        new QLabel("deep", row);
        installEventFilterOnChildWidgets(&parent);
        parent.show();
        // One show event for the row and one for the label inside it, so grandchildren are reached
        // as well. The parent's own show event is not counted.
        QCOMPARE(parent.shows, 2);
    }

    void displayOrder()
    {
        bool alphabetical = false;
        bool secondEnabled = false;
        chooseDisplayOrder(1, &secondEnabled);
        QVERIFY(askDisplayOrder(alphabetical));
        QVERIFY(alphabetical);
        QVERIFY(secondEnabled);
        // The order is alphabetical by now, so its entry is disabled. Escape must return false and
        // leave the variable as it was.
        chooseDisplayOrder(-1, &secondEnabled);
        QVERIFY(!askDisplayOrder(alphabetical));
        QVERIFY(alphabetical);
        QVERIFY(!secondEnabled);
    }

    void withoutAFileManagerTheFolderOpens()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath("take 1.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Has to come before the call: it swallows the matching warning and also fails the test if
        // that warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The file manager could not show the file: .+"));
        showFileInExplorer(file.fileName());
        // Polled, since the failure of the file manager may be known only after the call has
        // returned; the missing file in the next test is checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())}, slowMachineTimeoutMs);
    }

    void aMissingFileOpensItsFolder()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("gone.wav");
        QTest::ignoreMessage(QtWarningMsg, qPrintable("File not found (path may be incorrect): " + path));
        showFileInExplorer(path);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    }

    void anEmptyPathOpensNothing()
    {
        QTest::ignoreMessage(QtWarningMsg, "Error: Audio filename is empty.");
        showFileInExplorer(QString());
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(!startFileDrag(this, QString()));
    }

    // The distances in the row names are sums of squared channel differences. Yellow differs from
    // white by 255 in blue alone, 255 * 255 = 65025; red differs in green and blue, 130050. The
    // change from dark to white text lies between these two.
    void textColourOnABackground_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("white") << QColor(Qt::white) << QColor(25, 25, 25);
        QTest::newRow("yellow, 65025 from white") << QColor(255, 255, 0) << QColor(25, 25, 25);
        QTest::newRow("red, 130050 from white") << QColor(255, 0, 0) << QColor(Qt::white);
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    }
    void textColourOnABackground()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QCOMPARE(contrastingTextColor(background), text);
    }
};

CADENZIO_TEST_MAIN(TestDesktopHelpers)
#include "tst_desktophelpers.moc"
