/*
 * Builds channel selection grids in a bare QWidget and checks them through the widgets they leave
 * there and the entries read back. A grid test fills a list, passes it to
 * buildChannelSelectionGrid and looks up the boxes, labels or faders among the container's
 * children. The last two flags of the build choose a fader and a second box per row;
 * readChannelSelectionGrid is given the same two, since it reads the widgets that the build made.
 * The read returns the number of checked boxes and fills a fresh list. The last test leaves the
 * grid aside and checks how the check box alone treats mouse releases.
 */
#include "app/channelselectiongrid.h"
#include "app/myvolumeslider.h"
#include "dialogs/mycheckbox.h"

#include "testmain.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// The second check state and the highlight keep the defaults of ChannelSelectionEntry; a test that
// needs them sets them on the returned entry.
ChannelSelectionEntry entry(int id, const QString& name, int state = Qt::Unchecked, float gain = 1.0f)
{
    ChannelSelectionEntry result;
    result.channelId = id;
    result.name = name;
    result.checkState = state;
    result.gain = gain;
    return result;
}

QStringList names(const QList<ChannelSelectionEntry>& entries)
{
    QStringList result;
    for (const ChannelSelectionEntry& item : entries)
        result.append(item.name);
    return result;
}

// A box is found by its object name, which is the row number after any sorting and not the channel
// id. A row without such a box gives null.
MyCheckBox* namedBox(QWidget& container, int row)
{
    return container.findChild<MyCheckBox*>(QString::number(row));
}

// Children come in the order they were added to the container, so the index in this list follows
// the rows.
QList<MyVolumeSlider*> faders(QWidget& container)
{
    return container.findChildren<MyVolumeSlider*>(QString(), Qt::FindDirectChildrenOnly);
}

// Chooses the entry of the fader's context menu as a user would.
void chooseInFaderMenu(QObject* context, int entryIndex)
{
    // Call this before the menu is asked for. The caller checks the gain straight after its
    // request, so the zero timer has to fire in the event loop that the open menu runs.
    QTimer::singleShot(0, context, [entryIndex] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // QVERIFY returns from the lambda, so a missing popup ends here before the pointer is
        // used.
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QString("Reset to 0 db"));
        QCOMPARE(menu->actions().at(1)->text(), QString("Set volume..."));
        // The key press goes through the menu's own handling, which triggers the active action and
        // also closes the menu, so that its event loop can end.
        menu->setActiveAction(menu->actions().at(entryIndex));
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

} // namespace

// Containers live on the stack of their test and own the widgets built into them, so no grid
// passes from one test to the next.
class TestChannelSelectionGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sorting reorders the caller's own list: b, A, c becomes A, b, c, and box 0 then belongs to
    // A, whose id is 2.
    void sortedRowsAndTheirNames()
    {
        QWidget container;
        QList<ChannelSelectionEntry> entries{entry(1, "b"), entry(2, "A"), entry(3, "c")};
        buildChannelSelectionGrid(true, &container, entries, "tip", false, false);
        QCOMPARE(names(entries), (QStringList{"A", "b", "c"}));
        for (int row = 0; row < 3; ++row) {
            MyCheckBox* box = namedBox(container, row);
            QVERIFY(box);
            QCOMPARE(box->text(), entries.at(row).name);
            QCOMPARE(box->toolTip(), QString("tip"));
            QCOMPARE(box->maximumHeight(), 20);
        }
        QVERIFY(container.layout());
        QCOMPARE(container.minimumSize(), QSize(0, 0));
    }

    // Ids 7, 3 and 9 come back as 0, 1 and 2: the widgets give back the row only, so a caller has
    // to map rows to channels through the list it built from. Without sorting the given order
    // stays. The result 2 counts the checked rows 0 and 2.
    void idsBecomeRowsWhenReadBack()
    {
        QWidget container;
        QList<ChannelSelectionEntry> entries{entry(7, "in 1", Qt::Checked), entry(3, "in 2"),
                                             entry(9, "in 3", Qt::Checked)};
        buildChannelSelectionGrid(false, &container, entries, QString(), false, false);
        QList<ChannelSelectionEntry> read;
        QCOMPARE(readChannelSelectionGrid(&container, read, false, false), 2);
        QCOMPARE(read.size(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(read.at(row).channelId, row);
            QCOMPARE(read.at(row).name, entries.at(row).name);
            QCOMPARE(read.at(row).checkState, entries.at(row).checkState);
            QCOMPARE(read.at(row).gain, 1.0f);
            QVERIFY(!read.at(row).highlighted);
        }
    }

    // An id of -1 marks a channel that is not there. Its name is struck out, yet the box still
    // takes a click and counts as checked when read.
    void anUnavailableChannelIsStruckOutButCanBeChecked()
    {
        QWidget container;
        QList<ChannelSelectionEntry> entries{entry(-1, "gone"), entry(4, "here")};
        buildChannelSelectionGrid(false, &container, entries, QString(), false, false);
        MyCheckBox* gone = namedBox(container, 0);
        QVERIFY(gone->font().strikeOut());
        QVERIFY(!namedBox(container, 1)->font().strikeOut());
        // Once shown, the layout has given the box its real geometry, from which the click
        // position is taken.
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        // A check box reacts only on its indicator and text, so the click aims near the left edge;
        // the middle of a wide box may be blank.
        QTest::mouseClick(gone, Qt::LeftButton, Qt::NoModifier, QPoint(5, gone->height() / 2));
        QList<ChannelSelectionEntry> read;
        QCOMPARE(readChannelSelectionGrid(&container, read, false, false), 1);
        QCOMPARE(read.at(0).checkState, int(Qt::Checked));
    }

    void highlightedRowsTakeThePaletteColour()
    {
        QWidget container;
        ChannelSelectionEntry marked = entry(1, "marked");
        marked.highlighted = true;
        QList<ChannelSelectionEntry> entries{marked, entry(2, "plain")};
        buildChannelSelectionGrid(false, &container, entries, QString(), false, true);
        QCOMPARE(namedBox(container, 0)->styleSheet(), QString("QCheckBox { color: #ff9664 }"));
        QCOMPARE(namedBox(container, 1)->styleSheet(), QString());
        const QList<MyCheckBox*> boxes = container.findChildren<MyCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
        // Two rows with two boxes each, all direct children of the container.
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.at(0)->styleSheet(), QString("QCheckBox { color: #ff9664 }"));
    }

    // The count covers both columns: two boxes in each of the first two rows make 4. The partially
    // checked box adds nothing to it, but its state survives the reading.
    void twoBoxesPerRow()
    {
        QWidget container;
        ChannelSelectionEntry first = entry(1, "one", Qt::Checked);
        first.secondCheckState = Qt::Checked;
        ChannelSelectionEntry second = entry(2, "two", Qt::Checked);
        second.secondCheckState = Qt::Checked;
        ChannelSelectionEntry third = entry(3, "three", Qt::Unchecked);
        third.secondCheckState = Qt::PartiallyChecked;
        QList<ChannelSelectionEntry> entries{first, second, third};
        buildChannelSelectionGrid(false, &container, entries, QString(), false, true);
        QList<ChannelSelectionEntry> read;
        QCOMPARE(readChannelSelectionGrid(&container, read, false, true), 4);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(2).checkState, int(Qt::Unchecked));
        QCOMPARE(read.at(2).secondCheckState, int(Qt::PartiallyChecked));
        QCOMPARE(read.at(0).name, QString("one"));
    }

    void fadersCarryTheirGain()
    {
        QWidget container;
        QList<ChannelSelectionEntry> entries{entry(1, "left", Qt::Unchecked, 2.0f),
                                             entry(2, "right", Qt::Checked, 0.5f)};
        buildChannelSelectionGrid(false, &container, entries, QString(), true, false);
        const QList<MyVolumeSlider*> sliders = faders(container);
        QCOMPARE(sliders.size(), 2);
        QCOMPARE(sliders.at(0)->toolTip(), QString("Set the volume of the signal"));
        const QList<QLabel*> labels = container.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(labels.size(), 2);
        // A gain of 2.0 is 20 * log10(2) = 6.02 dB and 0.5 is -6.02 dB, shown with one decimal.
        QCOMPARE(labels.at(0)->text(), QString("6.0 dB"));
        QCOMPARE(labels.at(1)->text(), QString("-6.0 dB"));

        // Dragged to the top with the default maximum gain.
        MyVolumeSlider* slider = sliders.at(1);
        // QAbstractSlider emits sliderMoved only while the slider is down, so the move is wrapped
        // in a press and a release, as in a real drag.
        slider->setSliderDown(true);
        slider->setSliderPosition(slider->maximum());
        slider->setSliderDown(false);
        QCOMPARE(labels.at(1)->text(), QString("6.0 dB"));
        QList<ChannelSelectionEntry> read;
        QCOMPARE(readChannelSelectionGrid(&container, read, true, false), 1);
        QCOMPARE(read.size(), 2);
        // The top position stands for a gain of 2.0. The other fader was never moved and still
        // returns its starting gain exactly.
        QCOMPARE(read.at(1).gain, 2.0f);
        QCOMPARE(read.at(0).gain, 2.0f);
    }

    void theFaderMenuResetsTo0Db()
    {
        QWidget container;
        // 0.25 is about -12 dB, well away from the 0 dB that the reset must reach.
        QList<ChannelSelectionEntry> entries{entry(1, "in", Qt::Unchecked, 0.25f)};
        buildChannelSelectionGrid(false, &container, entries, QString(), true, false);
        MyVolumeSlider* slider = faders(container).first();
        auto* label = container.findChild<QLabel*>();
        chooseInFaderMenu(this, 0);
        Q_EMIT slider->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(slider->gain(), 1.0f);
        QCOMPARE(label->text(), QString("0.0 dB"));
    }

    void aRebuildReplacesTheGridButKeepsOtherWidgets()
    {
        QWidget container;
        auto* keep = new QPushButton("keep", &container);
        auto* stray = new QLabel("stray", &container);
        // The guard turns null when the label is destroyed, which a plain pointer could not tell.
        QPointer<QLabel> strayGuard = stray;
        QList<ChannelSelectionEntry> entries{entry(1, "a"), entry(2, "b")};
        buildChannelSelectionGrid(false, &container, entries, QString(), true, false);
        QList<ChannelSelectionEntry> fewer{entry(1, "only")};
        buildChannelSelectionGrid(false, &container, fewer, QString(), true, false);
        // No event loop runs between the builds and this check, so the label is already gone when
        // they return. A label counts as part of the grid even if the caller made it; the button
        // does not.
        QVERIFY(!strayGuard);
        QCOMPARE(keep->parent(), &container);
        QCOMPARE(faders(container).size(), 1);
        QList<ChannelSelectionEntry> read;
        readChannelSelectionGrid(&container, read, true, false);
        QCOMPARE(names(read), QStringList{"only"});
    }

    // Without a container the list is still sorted, and reading returns 0 and leaves its two
    // entries alone. Each ignoreMessage covers one message and fails the test if that message
    // never comes, hence one before each call.
    void noContainer()
    {
        QList<ChannelSelectionEntry> entries{entry(1, "b"), entry(2, "a")};
        QTest::ignoreMessage(QtInfoMsg, "Widget is null!");
        buildChannelSelectionGrid(true, nullptr, entries, QString(), false, false);
        QCOMPARE(names(entries), (QStringList{"a", "b"}));
        QTest::ignoreMessage(QtInfoMsg, "Widget is null!");
        QCOMPARE(readChannelSelectionGrid(nullptr, entries, false, false), 0);
        QCOMPARE(entries.size(), 2);
    }

    // A plain QCheckBox keeps the release to itself. Here the click must toggle the box and also
    // arrive at the parent, exactly once.
    void aReleaseReachesTheParentToo()
    {
        struct Row : QWidget {
            int releases = 0;
            void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
        } row;
        auto* box = new MyCheckBox("box", &row);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        QVERIFY(box->isChecked());
        QCOMPARE(row.releases, 1);
    }
};

CADENZIO_TEST_MAIN(TestChannelSelectionGrid)
#include "tst_channelselectiongrid.moc"
