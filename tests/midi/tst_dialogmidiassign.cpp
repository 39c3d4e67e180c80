/*
 * Tests the dialog that assigns MIDI controllers to plug-in parameters, using a plug-in whose edit
 * controller is a stub with ids, titles and values that can be worked out from the index. The
 * tests open the dialog on such a plug-in and read its widgets back by name and column. Edits
 * gather in the dialog's working list and reach the plug-in's own list only on Apply or accept, so
 * the tests look at both lists. The plug-in is created before the dialog, which keeps a plain
 * pointer to it and must be destroyed first. Learning opens a nested modal dialog, which a timer
 * operates.
 */
#include "app/midiassignment.h"
#include "engine/pluginfx.h"
#include "midi/dialogmidiassign.h"
#include "midi/dialogmidilearn.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"

#include "formfields.h"
#include "testmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using namespace VST3;

namespace {

// An edit controller with `count` parameters: index i has id 1000 + i, the title
// "Param i" (every tenth "Gain i"), the normalized value i / count and the value text
// "<100 x plain> dB" with plain = 10 x normalized.
class ParameterController final : public IEditController {
public:
    explicit ParameterController(int32_t parameters)
        : count(parameters)
    {
    }

    // Offers no further interface. The out pointer is cleared before the return, so a caller that
    // overlooks the result code finds null and not a stale address.
    tresult queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override
    {
        // The new count goes into a local because the object is gone after the delete, so
        // references can't be read for the return value.
        const uint32_t left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    // The state calls report success but store nothing, and setParamNormalized does the same: a
    // value is computed from the id on each request and can't be changed.
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    int32_t getParameterCount() override { return count; }
    tresult getParameterInfo(int32_t index, ParameterInfo& info) override
    {
        // Resetting the struct first gives the fields not set below their defaults in place of
        // whatever the caller left there.
        info = ParameterInfo{};
        info.id = ParamID(1000 + index);
        writeText(info.title, (index % 10 == 0 ? "Gain " : "Param ") + std::to_string(index));
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 text) override
    {
        // Works on the value passed in. With 500 parameters index 7 has 7 / 500 = 0.014, plain
        // 0.14 and the text "14 dB"; rounding keeps a product slightly below 14 from being cut to
        // 13.
        writeText(text, std::to_string(std::lround(normalizedParamToPlain(id, value) * 100)) + " dB");
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value * 10.0; }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) override { return plain / 10.0; }
    // The cast to double comes before the division, as an integer division would turn 7 / 10 into
    // 0. Ids start at 1000, so the difference is the index.
    ParamValue getParamNormalized(ParamID id) override { return double(id - 1000) / count; }
    tresult setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

private:
    // String128 has room for 128 UTF-16 units, so at most 127 characters are copied and one place
    // stays for the terminator. Each byte becomes one unit, which fits the ASCII texts used here.
    static void writeText(String128 out, const std::string& text)
    {
        size_t i = 0;
        for (; i < text.size() && i < 127; ++i)
            out[i] = char16_t(text[i]);
        out[i] = 0;
    }

    // Also the divisor of the normalized values, so the same index has another value in another
    // table: index 7 is 0.7 of 10 but 0.014 of 500.
    int32_t count;
    // Starts at 1, the reference of the creator, so whoever takes the new object must not add one
    // for itself.
    std::atomic<uint32_t> references{1};
};

std::unique_ptr<PluginFx> pluginWithParameters(int32_t count)
{
    auto plugin = std::make_unique<PluginFx>(nullptr, nullptr, QStringLiteral("Test Parameters"));
    // adopt takes over the reference the controller is born with. A pointer that added its own
    // would leave the count at 1 after its release, and the controller would never be deleted.
    plugin->editController = IPtr<IEditController>::adopt(new ParameterController(count));
    plugin->ID = QStringLiteral("0123456789abcdefghij");
    return plugin;
}

// The index goes into eventId and the matching controller id into midiLearnId, the same pair that
// learning produces. Status 0xB0 is a control change and data1 its controller number, which the
// tests also use as a tag to recognise an association after the write-back.
MidiAssignment parameterAssociation(int32_t index, int32_t data1)
{
    MidiAssignment assignment;
    assignment.eventId = index;
    assignment.scope = MidiAssignment::pluginParameterScope;
    assignment.midiLearnId = uint32_t(1000 + index);
    assignment.status = 0xB0;
    assignment.data1 = data1;
    return assignment;
}

QTableWidget* table(QWidget& dialog)
{
    return field<QTableWidget>(dialog, "parameterTableWidget");
}

// The "No" column, row by row.
QList<int> listedIndices(QWidget& dialog)
{
    QList<int> indices;
    for (int row = 0; row < table(dialog)->rowCount(); ++row)
        indices << table(dialog)->item(row, 0)->data(Qt::DisplayRole).toInt();
    return indices;
}

// Both ends are included: range(0, 20) has 21 entries.
QList<int> range(int first, int last)
{
    QList<int> indices;
    for (int index = first; index <= last; ++index)
        indices << index;
    return indices;
}

// The click refills the table from all edits as they stand, so a text set earlier in another edit
// takes effect here too.
void setAndRefresh(QWidget& dialog, const char* edit, const QString& text)
{
    field<QLineEdit>(dialog, edit)->setText(text);
    field<QPushButton>(dialog, "refreshButton")->click();
}

// Gives -1 for an index that is not listed, so callers ask only for listed ones. Sorting or
// refilling the table makes an earlier result stale.
int rowOf(QWidget& dialog, int index)
{
    return int(listedIndices(dialog).indexOf(index));
}

// Clicks "Learn..." of the parameter; in the learn dialog picks Toggle, lets the MIDI side
// offer a controller and accepts. True when the controller was offered.
bool learnFromTheTable(DialogMidiAssign& dialog, PluginFx& plugin, int index, int controller)
{
    QTimer driver;
    bool offered = false;
    // The cell click below blocks inside the learn dialog, so the steps to operate that dialog
    // have to come from timer ticks in its event loop. Ticks before the dialog is up do nothing.
    QObject::connect(&driver, &QTimer::timeout, &dialog, [&] {
        auto* learn = qobject_cast<DialogMidiLearn*>(QApplication::activeModalWidget());
        if (!learn)
            return;
        // One step per tick: the offer is repeated until the capture takes it, and accept is
        // clicked on a later tick, once the capture reports that it has learned.
        if (!offered) {
            field<QRadioButton>(*learn, "toggleButton")->click();
            // Held for the offer only. The lock ends with this block, so no tick clicks accept
            // while holding it.
            const QMutexLocker locker(&engineMutex);
            offered =
                plugin.midiLearnCapture.offerToCapture(0x10001, 963, 0xB0, 0, controller, 127.0f, passesTextFilter);
        } else if (plugin.midiLearnCapture.learned) {
            field<QPushButton>(*learn, "acceptButton")->click();
        }
    });
    driver.start(50);
    // Column 6 holds "Learn...". The call returns once the learn dialog is closed, so the locals
    // captured by reference live as long as the timer needs them.
    dialog.on_parameterTableWidget_cellClicked(rowOf(dialog, index), 6);
    return offered;
}

} // namespace

// The parameter table of a plug-in within its index range and filter, learning into the
// working list and the write-back to the plug-in.
class TestDialogMidiAssign : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFormShowsThePlugin()
    {
        const auto plugin = pluginWithParameters(500);
        DialogMidiAssign dialog(nullptr, plugin.get());
        QCOMPARE(field<QLabel>(dialog, "PluginLabelName")->text(), QStringLiteral("Test Parameters"));
        QCOMPARE(field<QLabel>(dialog, "parameterCount")->text(), QStringLiteral("500"));
        QCOMPARE(field<QLabel>(dialog, "labelPluginID")->text(), QStringLiteral("0123456789abcdefghij"));
        QVERIFY(field<QCheckBox>(dialog, "midiAssignedActive")->isChecked());
        // isHidden asks whether the label itself was hidden. isVisible would be false for every
        // widget here, as the dialog is not shown.
        QVERIFY(field<QLabel>(dialog, "labelPreset")->isHidden());
        const int row = rowOf(dialog, 7);
        QCOMPARE(table(dialog)->item(row, 1)->text(), QStringLiteral("1007"));
        QCOMPARE(table(dialog)->item(row, 2)->text(), QStringLiteral("Param 7"));
        QCOMPARE(table(dialog)->item(row, 3)->text(), QStringLiteral("0.014"));
        QCOMPARE(table(dialog)->item(row, 4)->text(), QStringLiteral("0.14"));
        QCOMPARE(table(dialog)->item(row, 5)->text(), QStringLiteral("14 dB"));
        QCOMPARE(table(dialog)->item(row, 6)->text(), QStringLiteral("Learn..."));
        // The last column stays empty without an association; with one it reads "Unlearn/Edit...".
        QCOMPARE(table(dialog)->item(row, 7)->text(), QString());
    }

    // Unassigned parameters from the minimum index, up to maxIndex + 1 rows, filtered by
    // title or value text in any case; assigned parameters always.
    void theTableHonoursRangeAndFilter_data()
    {
        QTest::addColumn<QString>("minIndex");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("assignFive");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("defaults") << "0"
                                  << "" << false << range(0, 20);
        // The assigned parameter counts towards the row limit: 5 and 100 to 119 make 21 rows, as
        // many as 0 to 20.
        QTest::newRow("from 100, parameter 5 assigned") << "100"
                                                        << "" << true << (QList<int>{5} + range(100, 119));
        // The limit counts matching rows, not indices looked at: the 21st Gain title is number
        // 200, where the list ends although 210 would match as well.
        QTest::newRow("filter in another case")
            << "0"
            << "gAIN" << false
            << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
        // Parameter 5 lies below the minimum and is titled "Param 5", so only its association
        // keeps it in the list.
        QTest::newRow("filter keeps the assigned")
            << "400"
            << "GAIN" << true << QList<int>{5, 400, 410, 420, 430, 440, 450, 460, 470, 480, 490};
        // With 500 parameters the text is twice the index: 49 gives "98 dB", 99 gives "198 dB",
        // and every 50th after that ends in 98 up to 499 with "998 dB".
        QTest::newRow("filter on the value text")
            << "0"
            << "98 dB" << false << QList<int>{49, 99, 149, 199, 249, 299, 349, 399, 449, 499};
        QTest::newRow("no number reads as 0") << "abc"
                                              << "" << false << range(0, 20);
    }
    void theTableHonoursRangeAndFilter()
    {
        QFETCH(QString, minIndex);
        QFETCH(QString, filter);
        QFETCH(bool, assignFive);
        const auto plugin = pluginWithParameters(500);
        // Put in before the dialog is built, so that it belongs to the list the dialog starts
        // from.
        if (assignFive)
            plugin->midiAssignments.push_back(parameterAssociation(5, 20));
        DialogMidiAssign dialog(nullptr, plugin.get());
        field<QLineEdit>(dialog, "filterText")->setText(filter);
        setAndRefresh(dialog, "minIndex", minIndex);
        // The expected lists ascend by number. This also needs the "No" cells to hold numbers,
        // because as text 10 would sort before 2.
        table(dialog)->sortItems(0);
        QTEST(listedIndices(dialog), "indices");
        if (assignFive)
            QCOMPARE(table(dialog)->item(rowOf(dialog, 5), 7)->text(), QStringLiteral("Unlearn/Edit..."));
    }

    // Learning on a Toggle parameter whose value is 0.7 keeps an association of the
    // parameter in the working list with its toggle state on; the plug-in gets it only
    // with Apply, together with the active flag.
    void learningAndApply()
    {
        const auto plugin = pluginWithParameters(10);
        DialogMidiAssign dialog(nullptr, plugin.get());
        QVERIFY(learnFromTheTable(dialog, *plugin, 7, 21));
        QCOMPARE(dialog.workingAssignments.size(), size_t(1));
        // A reference into the working list itself, so it is checked before Apply is clicked and
        // the list may change.
        const MidiAssignment& learned = dialog.workingAssignments.front();
        QCOMPARE(learned.eventId, 7);
        QCOMPARE(learned.midiLearnId, 1007u);
        QCOMPARE(learned.scope, int32_t(MidiAssignment::pluginParameterScope));
        QCOMPARE(learned.parameterName, QByteArray("Param 7"));
        QCOMPARE(learned.name, QByteArray("Control MIDI parameter Param 7"));
        QCOMPARE(learned.data1, 21);
        QVERIFY(learned.toggleState);
        QVERIFY(plugin->midiAssignments.empty());
        QCOMPARE(table(dialog)->item(rowOf(dialog, 7), 7)->text(), QStringLiteral("Unlearn/Edit..."));

        // The box starts checked, so only a cleared flag shows that Apply wrote it.
        field<QCheckBox>(dialog, "midiAssignedActive")->setChecked(false);
        field<QPushButton>(dialog, "pushButton")->click();
        QCOMPARE(plugin->midiAssignments.size(), size_t(1));
        QCOMPARE(plugin->midiAssignments.front().data1, 21);
        QVERIFY(!plugin->midiAssignedActive);
    }

    // Cancel writes nothing back and keeps the working list for the next showing.
    void cancelKeepsTheWorkingList()
    {
        const auto plugin = pluginWithParameters(10);
        DialogMidiAssign dialog(nullptr, plugin.get());
        QVERIFY(learnFromTheTable(dialog, *plugin, 3, 30));
        // A top-level widget counts as hidden until it is first shown; without this the isHidden
        // check would pass whatever Cancel does.
        dialog.show();
        field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(dialog.isHidden());
        QVERIFY(plugin->midiAssignments.empty());
        // The plug-in's list is still empty here, so the association found afterwards can only
        // come from the kept working list.
        dialog.rereadAssignments();
        QCOMPARE(dialog.workingAssignments.size(), size_t(1));
        QCOMPARE(dialog.workingAssignments.front().data1, 30);
    }

    // A kept dialog shown again takes in what was learned for the plug-in elsewhere (its
    // editor toggle from the slot's menu): the next Apply keeps it, with and without edits
    // of the dialog's own.
    void showingAgainTakesInAssociationsLearnedElsewhere_data()
    {
        QTest::addColumn<bool>("ownEdit");
        QTest::newRow("no edit of its own") << false;
        QTest::newRow("after an unwritten learn") << true;
    }
    void showingAgainTakesInAssociationsLearnedElsewhere()
    {
        QFETCH(bool, ownEdit);
        const auto plugin = pluginWithParameters(10);
        plugin->midiAssignments.push_back(parameterAssociation(2, 40));
        DialogMidiAssign dialog(nullptr, plugin.get());
        if (ownEdit)
            QVERIFY(learnFromTheTable(dialog, *plugin, 4, 41));
        MidiAssignment editorToggle;
        editorToggle.eventId = 0;
        editorToggle.scope = MidiAssignment::pluginScope;
        editorToggle.data1 = 64;
        // Added behind the dialog's back, after it took its list. Without the reread below, Apply
        // would write back a list that lacks it.
        plugin->midiAssignments.push_back(editorToggle);

        dialog.rereadAssignments();
        field<QPushButton>(dialog, "pushButton")->click();
        QList<int> written;
        for (const MidiAssignment& assignment : plugin->midiAssignments)
            written << assignment.data1;
        // Sorted because the order of the merged list is not part of the check. An association
        // taken in twice would still show, as its number would appear twice.
        std::sort(written.begin(), written.end());
        QCOMPARE(written, ownEdit ? (QList<int>{40, 41, 64}) : (QList<int>{40, 64}));
    }

    // The MIDI thread, which reads the list under engineMutex, sees the old list or the new
    // one: the write-back holds the lock once, for the whole list and the active flag.
    void theWriteBackSwapsTheWholeListInOneHold()
    {
        const auto plugin = pluginWithParameters(10);
        // Not in the working list set up below, so it has to be gone after the write-back: the
        // list is replaced, not merged.
        plugin->midiAssignments.push_back(parameterAssociation(9, 9));
        DialogMidiAssign dialog(nullptr, plugin.get());
        dialog.workingAssignments.clear();
        for (int index = 0; index < 4; ++index)
            dialog.workingAssignments.push_back(parameterAssociation(index, index));
        field<QCheckBox>(dialog, "midiAssignedActive")->setChecked(false);
        // Created after the setup, so that locking done there stays out of the count.
        const LockHoldProbe probe(engineMutex);
        dialog.on_buttonBox_accepted();
        QCOMPARE(probe.holdCount(), 1);
        QList<int> written;
        for (const MidiAssignment& assignment : plugin->midiAssignments)
            written << assignment.data1;
        // Compared without sorting, so the write-back must keep the order of the working list too.
        QCOMPARE(written, (QList<int>{0, 1, 2, 3}));
        QVERIFY(!plugin->midiAssignedActive);
    }
};

// The test class has Q_OBJECT and is defined in a source file, so the generated moc code has to be
// included after it.
CADENZIO_TEST_MAIN(TestDialogMidiAssign)
#include "tst_dialogmidiassign.moc"
