/*
 * Checks how the dialog turns a port mapping into a channel list, a title, a label and a selected
 * entry, and how it gives the edited values back. The dialog takes its channels from the global
 * asioDriverState, so the tests set the counts there before building one. In the combo box entry 0
 * is empty and channel n sits at entry n + 1, which is why channelIndex() runs one below the box's
 * own index. The window comes from a fixture rebuilt around every test run.
 */
#include "widgets/dialogeditiomapping.h"

#include "engine/audioportmapping.h"
#include "engine/enginetestwindow.h"
#include "testmain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

// Collects the texts in box order, so comparing the result checks the order and the number of
// entries as well as the wording.
QStringList entries(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// The entry dialog of one named audio port: the driver's channels of its direction, the
// "Virtual" output, and the two values the preferences read back.
class TestDialogEditIOMapping : public QObject {
    Q_OBJECT

private:
    // Owns the main window handed to the dialogs. Those are locals of the test functions, so they
    // are gone before cleanup() destroys the window.
    std::unique_ptr<EngineTestWindow> fixture;

private Q_SLOTS:
    // Qt Test calls this once, before the first init(), so it has run before any window is built.
    void initTestCase() { withoutJackServer(); }
    void init()
    {
        // Qt Test runs init() before every data row too, so the output count one row sets below is
        // back to 4 for the next.
        fixture = std::make_unique<EngineTestWindow>();
        asioDriverState.inputChannels = 2;
        asioDriverState.outputChannels = 4;
    }
    void cleanup() { fixture.reset(); }

    // QFETCH finds the columns by name, so names and types here must match those in the test
    // function. "channel" is what the mapping holds, "chosen" what channelIndex() must return.
    void fillsFromTheMapping_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        const QStringList inputs{"", "Input0", "Input1"};
        // With four outputs "Virtual" is entry 5, so choosing it reads back as channel 4, one past
        // the last real channel.
        const QStringList outputs{"", "Output0", "Output1", "Output2", "Output3", "Virtual"};
        QTest::newRow("input") << 0 << 1 << 4 << inputs << 1 << "ASIO Input Mapping"
                               << "Input: ";
        QTest::newRow("unbound input") << 0 << -1 << 4 << inputs << -1 << "ASIO Input Mapping"
                                       << "Input: ";
        QTest::newRow("output") << 1 << 2 << 4 << outputs << 2 << "ASIO Output Mapping"
                                << "Output: ";
        // Channel 6 does not exist among four outputs, so the dialog falls back to "Virtual",
        // which reads back as 4.
        QTest::newRow("output beyond the driver") << 1 << 6 << 4 << outputs << 4 << "ASIO Output Mapping"
                                                  << "Output: ";
        QTest::newRow("unbound output") << 1 << -1 << 4 << outputs << -1 << "ASIO Output Mapping"
                                        << "Output: ";
        // With no real outputs "Virtual" moves up to entry 1 and so stands for channel 0.
        QTest::newRow("no driver outputs") << 1 << 0 << 0 << QStringList({"", "Virtual"}) << 0 << "ASIO Output Mapping"
                                           << "Output: ";
        // A direction of 2 gets the output texts and channels, but mid(0, 5) drops "Virtual" from
        // the expected list, and channel 1 is not selected: the result is -1.
        QTest::newRow("other direction") << 2 << 1 << 4 << outputs.mid(0, 5) << -1 << "ASIO Output Mapping"
                                         << "Output: ";
    }
    void fillsFromTheMapping()
    {
        QFETCH(int, direction);
        QFETCH(int, channel);
        QFETCH(int, outputs);
        QFETCH(QStringList, items);
        QFETCH(int, chosen);
        QFETCH(QString, title);
        QFETCH(QString, label);
        // Has to come before the dialog is built, since the list is expected to follow this count.
        // The input count stays at the 2 set in init().
        asioDriverState.outputChannels = outputs;
        AudioPortMapping mapping("Null", channel, "Stage", direction);
        DialogEditIOMapping dialog(nullptr, fixture->window.get(), &mapping);
        QCOMPARE(dialog.windowTitle(), QString("ASIO IO mapping"));
        QVERIFY(dialog.alwaysOnTop);
        QCOMPARE(entries(dialog.findChild<QComboBox*>("channelComboBox")), items);
        QCOMPARE(dialog.findChild<QGroupBox*>("editIOGroupBox")->title(), title);
        QCOMPARE(dialog.findChild<QLabel*>("inputOutputLabel")->text(), label);
        QCOMPARE(dialog.findChild<QLineEdit*>("mappedNameLineEdit")->text(), QString("Stage"));
        QCOMPARE(dialog.channelIndex(), chosen);
    }

    // OK gives the edited name as UTF-8 bytes and the entry's channel; the empty entry -1.
    void okGivesNameAndChannel()
    {
        AudioPortMapping mapping("Null", 0, "Out", AudioPortMapping::output);
        DialogEditIOMapping dialog(nullptr, fixture->window.get(), &mapping);
        dialog.show();
        dialog.findChild<QLineEdit*>("mappedNameLineEdit")->setText(QString::fromUtf8("Bühne"));
        auto* box = dialog.findChild<QComboBox*>("channelComboBox");
        // The empty entry stands for an unbound port: index 0 gives -1.
        box->setCurrentIndex(0);
        QCOMPARE(dialog.channelIndex(), -1);
        // The last entry is "Virtual": six entries for four outputs, so index 5 gives channel 4
        // after OK.
        box->setCurrentIndex(box->count() - 1);
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The ü becomes the two bytes c3 bc. The second escape ends by itself at the h, which is
        // no hex digit.
        QCOMPARE(dialog.mappedName(), QByteArray("B\xc3\xbchne"));
        QCOMPARE(dialog.channelIndex(), 4);
    }

    // Without a mapping the form keeps its own texts.
    void withoutAMappingTheFormStays()
    {
        // A null mapping is allowed: the channel list stays empty, and the dialog can still be
        // shown and cancelled.
        DialogEditIOMapping dialog(nullptr, fixture->window.get(), nullptr);
        QCOMPARE(dialog.findChild<QGroupBox*>("editIOGroupBox")->title(), QString("Edit input mapping"));
        QCOMPARE(dialog.findChild<QLabel*>("inputOutputLabel")->text(), QString("Input:"));
        QCOMPARE(dialog.findChild<QComboBox*>("channelComboBox")->count(), 0);
        dialog.show();
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

CADENZIO_TEST_MAIN(TestDialogEditIOMapping)
#include "tst_dialogeditiomapping.moc"
