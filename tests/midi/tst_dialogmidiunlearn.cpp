#include "app/midiassignment.h"
#include "app/textclassification.h"
#include "commands/commandfixture.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogeditmidilearn.h"
#include "midi/dialogmidiunlearn.h"

#include "messageboxes.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

MidiAssignment association(const char* name, int32_t eventId, int32_t scope, int32_t data1)
{
    MidiAssignment assignment;
    assignment.name = name;
    assignment.eventId = eventId;
    assignment.scope = scope;
    assignment.status = 0xB0;
    assignment.data1 = data1;
    assignment.mappedName = "Pads";
    return assignment;
}

QTableWidget* table(QWidget& dialog)
{
    return dialog.findChild<QTableWidget*>(QStringLiteral("midiAssignedTableWidget"));
}

// The texts of a column, row by row.
QStringList column(QWidget& dialog, int index)
{
    QStringList texts;
    for (int row = 0; row < table(dialog)->rowCount(); ++row)
        texts << table(dialog)->item(row, index)->text();
    return texts;
}

QPushButton* rowButton(QWidget& dialog, int row, int buttonColumn)
{
    return qobject_cast<QPushButton*>(table(dialog)->cellWidget(row, buttonColumn));
}

// What becomes of the list while a modal window of the dialog is up.
enum class Meanwhile {
    devicesResolved, // the hot-plug poll: every device handle resolved again
    learnedBefore,   // an association of the same command learned in front of it
    removed,         // a song load without it
    learnedAgain,    // the association's controller learned anew elsewhere
};

// A play association (1013) of controller 1 and a stop association (1014) of controller 2.
std::vector<MidiAssignment> playAndStop()
{
    return {association("Play", 1013, 1, 1), association("Stop", 1014, 1, 2)};
}

// Puts a new list in the old one's place, as the hot-plug poll and song loads do: the old
// storage is freed.
void replaceList(std::vector<MidiAssignment>& list, Meanwhile what)
{
    std::vector<MidiAssignment> replaced = list;
    switch (what) {
    case Meanwhile::devicesResolved:
        for (MidiAssignment& assignment : replaced)
            assignment.device = 77;
        break;
    case Meanwhile::learnedBefore:
        replaced.insert(replaced.begin(), association("Play", 1013, 1, 5));
        break;
    case Meanwhile::removed:
        replaced.erase(replaced.begin());
        break;
    case Meanwhile::learnedAgain:
        replaced.front().data1 = 3;
        break;
    }
    list.swap(replaced);
}

QList<int> dataOnes(const std::vector<MidiAssignment>& list)
{
    QList<int> values;
    for (const MidiAssignment& assignment : list)
        values.append(assignment.data1);
    return values;
}

QList<int> maxima(const std::vector<MidiAssignment>& list)
{
    QList<int> values;
    for (const MidiAssignment& assignment : list)
        values.append(assignment.maxValue);
    return values;
}

// Whether a box tells that the association went while the dialog was open (the boxes
// are closed).
bool toldGone()
{
    const QStringList texts = takeMessageBoxes();
    return std::any_of(texts.begin(), texts.end(),
                       [](const QString& text) { return text.contains(QLatin1String("changed or removed")); });
}

} // namespace

// The edit/unlearn dialog lists exactly its context's associations and removes or edits
// them in the caller's list.
class TestDialogMidiUnlearn : public QObject {
    Q_OBJECT

private:
    MidiAssignment capture;

private Q_SLOTS:
    // A chain's pan menu lists its pan associations, not those of the volume.
    void aContextListsItsOwnAssociations()
    {
        std::vector<MidiAssignment> list = {association("Control Chain Volume", 0, MidiAssignment::chainScope, 7),
                                            association("Control Chain Pan", 2, MidiAssignment::chainScope, 10),
                                            association("Control Chain Pan", 2, MidiAssignment::chainScope, 11)};
        DialogMidiUnlearn dialog(nullptr, &list, 2, 0, MidiAssignment::chainScope, &capture, false);
        QCOMPARE(column(dialog, 8), (QStringList{"10", "11"}));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelEventCategory"))->text(),
                 QStringLiteral("Control Chain Pan"));
        QCOMPARE(column(dialog, 3), (QStringList{"Pads", "Pads"}));
        QVERIFY(table(dialog)->isColumnHidden(13));
    }

    // The mask and the interface pick between a general and an interface association of
    // one command.
    void theMaskAndInterfaceSelect_data()
    {
        QTest::addColumn<int>("interfaceId");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("preferences") << 0 << 1 << QStringList{"1"};
        QTest::newRow("the interface's menu") << 77 << 0x21 << QStringList{"2"};
        QTest::newRow("another interface") << 78 << 0x21 << QStringList{};
    }
    void theMaskAndInterfaceSelect()
    {
        QFETCH(int, interfaceId);
        QFETCH(int, mask);
        std::vector<MidiAssignment> list = {association("Play", 1013, MidiAssignment::generalScope, 1),
                                            association("Play", 1013, MidiAssignment::qmlFactoryScope, 2)};
        list[1].interfacePathId = 77;
        DialogMidiUnlearn dialog(nullptr, &list, 1013, interfaceId, mask, &capture, false);
        QTEST(column(dialog, 8), "shown");
    }

    // The Interface column names the user interface the association belongs to, and shows
    // only when a row has one.
    void theInterfaceColumnShowsTheDisplayPath()
    {
        CommandFixture fixture;
        WindowTarno2& window = *fixture.window;
        const QString interfaces = window.dataFolder + "/Interfaces";
        QVERIFY(QDir().mkpath(interfaces));
        QFile qml(interfaces + "/Pad.qml");
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nItem {}\n");
        qml.close();
        std::vector<MidiAssignment> list = {association("Play", 1013, MidiAssignment::qmlUserScope, 2)};
        list[0].interfacePathId = hashString("{User}/Pad.qml");
        DialogMidiUnlearn dialog(nullptr, &list, 1013, list[0].interfacePathId, MidiAssignment::qmlUserScope,
                                 &capture, false);
        const int interfaceColumn = table(dialog)->columnCount() - 1;
        QCOMPARE(table(dialog)->horizontalHeaderItem(interfaceColumn)->text(), QString("Interface"));
        QVERIFY(!table(dialog)->isColumnHidden(interfaceColumn));
        QCOMPARE(column(dialog, interfaceColumn), QStringList{"{User}/Pad.qml"});
    }

    // Nothing of the context: the label keeps its text and the table is empty.
    void withoutAMatchTheTableIsEmpty()
    {
        std::vector<MidiAssignment> list = {association("Play", 1013, MidiAssignment::generalScope, 1)};
        DialogMidiUnlearn dialog(nullptr, &list, 1004, 0, 1, &capture, false);
        QCOMPARE(table(dialog)->rowCount(), 0);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelEventCategory"))->text(), QStringLiteral("Category"));
    }

    // The event type's name; a type outside the names shows none.
    void theEventTypeIsNamed()
    {
        std::vector<MidiAssignment> list = {association("Play", 1013, 1, 1), association("Play", 1013, 1, 2)};
        list[0].mode = MidiAssignment::AnyEvent;
        list[1].mode = 9;
        DialogMidiUnlearn dialog(nullptr, &list, 1013, 0, 1, &capture, false);
        QCOMPARE(column(dialog, 4), (QStringList{"AnyEvent", ""}));
    }

    // Script links match by script and arguments, whatever separators the names use.
    void scriptLinksMatchByScript()
    {
        std::vector<MidiAssignment> list = {association("Execute", 2054096, 0x21, 1),
                                            association("Execute", 2054097, 0x21, 2)};
        list[0].scriptName = "Songs\\intro.cdzs";
        list[0].scriptArguments = "a\\b";
        list[1].scriptName = "Songs/outro.cdzs";
        DialogMidiUnlearn dialog(nullptr, &list, 0, 0, 0x21, &capture, true, QStringLiteral("Songs/intro.cdzs"),
                                 QStringLiteral("a/b"));
        QCOMPARE(table(dialog)->columnCount(), 15);
        QCOMPARE(column(dialog, 8), QStringList{"1"});
        QCOMPARE(column(dialog, 12), QStringList{""});
        QCOMPARE(column(dialog, 13), QStringList{"General | QML Factory"});
    }

    // Unlearn asks first: No keeps the association, Yes removes it from the list.
    void unlearnAsksThenRemoves()
    {
        std::vector<MidiAssignment> list = {association("Play", 1013, 1, 1), association("Stop", 1014, 1, 2),
                                            association("Play", 1013, 1, 3)};
        DialogMidiUnlearn dialog(nullptr, &list, 1013, 0, 1, &capture, false);
        answerNextBox(QMessageBox::No);
        rowButton(dialog, 0, 0)->click();
        QCOMPARE(list.size(), size_t(3));
        answerNextBox(QMessageBox::Yes);
        rowButton(dialog, 0, 0)->click();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].data1, 2);
        QCOMPARE(list[1].data1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(column(dialog, 8), QStringList{"3"}, slowMachineTimeoutMs);
    }

    // Edit changes the association in place, and the table shows the change.
    void editChangesInPlace()
    {
        std::vector<MidiAssignment> list = {association("Play", 1013, 1, 1)};
        DialogMidiUnlearn dialog(nullptr, &list, 1013, 0, 1, &capture, false);
        auto* timer = new QTimer(&dialog);
        connect(timer, &QTimer::timeout, &dialog, [timer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* edit = qobject_cast<DialogEditMidiLearn*>(widget);
                if (!edit || !edit->isVisible())
                    continue;
                timer->stop();
                edit->findChild<QLineEdit*>(QStringLiteral("lineEditMax"))->setText(QStringLiteral("90"));
                edit->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            }
        });
        timer->start(20);
        rowButton(dialog, 0, 1)->click();
        QCOMPARE(list[0].maxValue, 90);
        QVERIFY(list[0].minMaxChanged);
        QTRY_COMPARE_WITH_TIMEOUT(column(dialog, 11), QStringList{"90"}, slowMachineTimeoutMs);
    }

    // The list is replaced while the edit dialog is up: OK writes into the association
    // found again in the new list (keeping the handle the poll resolved), or, when it is
    // not there as it was shown, changes nothing and says so.
    void anEditFindsItsAssociationAgain_data()
    {
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<QList<int>>("dataOnes");
        QTest::addColumn<QList<int>>("maxima");
        QTest::addColumn<bool>("told");
        QTest::newRow("devices resolved") << int(Meanwhile::devicesResolved) << QList<int>{1, 2}
                                          << QList<int>{90, 127} << false;
        QTest::newRow("learned before") << int(Meanwhile::learnedBefore) << QList<int>{5, 1, 2}
                                        << QList<int>{127, 90, 127} << false;
        QTest::newRow("removed") << int(Meanwhile::removed) << QList<int>{2} << QList<int>{127} << true;
        QTest::newRow("learned again") << int(Meanwhile::learnedAgain) << QList<int>{3, 2} << QList<int>{127, 127}
                                       << true;
    }
    void anEditFindsItsAssociationAgain()
    {
        QFETCH(int, meanwhile);
        std::vector<MidiAssignment> list = playAndStop();
        DialogMidiUnlearn dialog(nullptr, &list, 1013, 0, 1, &capture, false);
        whenModalDialogShows(QStringLiteral("DialogEditMidiLearn"), [&list, meanwhile](QWidget* edit) {
            replaceList(list, Meanwhile(meanwhile));
            edit->findChild<QLineEdit*>(QStringLiteral("lineEditMax"))->setText(QStringLiteral("90"));
            edit->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        rowButton(dialog, 0, 1)->click();
        QTEST(dataOnes(list), "dataOnes");
        QTEST(maxima(list), "maxima");
        QTEST(toldGone(), "told");
        if (Meanwhile(meanwhile) == Meanwhile::devicesResolved)
            QCOMPARE(list.front().device, uint64_t(77));
    }

    // The list is replaced while the unlearn question is up: Yes removes the association
    // shown, wherever it is now, or, when it is not there as it was shown, nothing, and
    // says so.
    void unlearnRemovesTheAssociationShown_data()
    {
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<QList<int>>("dataOnes");
        QTest::addColumn<bool>("told");
        QTest::newRow("devices resolved") << int(Meanwhile::devicesResolved) << QList<int>{2} << false;
        QTest::newRow("learned before") << int(Meanwhile::learnedBefore) << QList<int>{5, 2} << false;
        QTest::newRow("removed") << int(Meanwhile::removed) << QList<int>{2} << true;
        QTest::newRow("learned again") << int(Meanwhile::learnedAgain) << QList<int>{3, 2} << true;
    }
    void unlearnRemovesTheAssociationShown()
    {
        QFETCH(int, meanwhile);
        std::vector<MidiAssignment> list = playAndStop();
        DialogMidiUnlearn dialog(nullptr, &list, 1013, 0, 1, &capture, false);
        auto* timer = new QTimer(&dialog);
        connect(timer, &QTimer::timeout, &dialog, [timer, &list, meanwhile] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question)
                return;
            timer->stop();
            replaceList(list, Meanwhile(meanwhile));
            question->button(QMessageBox::Yes)->click();
        });
        timer->start(10);
        rowButton(dialog, 0, 0)->click();
        QTEST(dataOnes(list), "dataOnes");
        QTEST(toldGone(), "told");
    }
};

CADENZIO_TEST_MAIN(TestDialogMidiUnlearn)
#include "tst_dialogmidiunlearn.moc"
