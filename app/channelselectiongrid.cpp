/*
 * Builds rows of check boxes and optional faders in a container and later reads their state back
 * from the widgets themselves. No list of the widgets is kept: the reader walks the container's
 * children, so the order in which a row's widgets are created is the contract between the two
 * halves. Building first clears an earlier grid and its layout, then makes each row and installs
 * the finished layout last. The entries are a snapshot; changes the user makes reach them only
 * through a read.
 */
#include "app/channelselectiongrid.h"

#include "app/modalloops.h"
#include "app/myvolumeslider.h"
#include "dialogs/elidingcheckbox.h"
#include "dialogs/mycheckbox.h"
#include "preferences/colorpalette.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by boxes, faders and spacers, so that the parts of a row line up.
constexpr int rowHeight = 20;

// Compares the exact class name, so a widget of another class derived from these is left in place.
bool isGridWidgetClass(const QString& className)
{
    return className == QLatin1String("QCheckBox") || className == QLatin1String("MyCheckBox")
           || className == QLatin1String("ElidingCheckBox") || className == QLatin1String("MyVolumeSlider")
           || className == QLatin1String("QLabel");
}

// Deletes every check box, fader and label below the container, an earlier grid's among them.
void removeGridWidgets(QWidget* container)
{
    // Guarded pointers, because deleting one widget also deletes its children, which may be on the
    // list too; their entries then become null, and deleting null does nothing.
    QList<QPointer<QWidget>> doomed;
    for (QWidget* widget : container->findChildren<QWidget*>()) {
        if (isGridWidgetClass(QString::fromLatin1(widget->metaObject()->className())))
            doomed.append(widget);
    }
    for (const QPointer<QWidget>& widget : doomed)
        delete widget.data();
}

MyCheckBox* makeBox(QWidget* container, const QString& toolTip, int checkState)
{
    auto* box = new MyCheckBox(container);
    box->setToolTip(toolTip);
    box->setCheckState(Qt::CheckState(checkState));
    box->setFixedHeight(rowHeight);
    return box;
}

// Both choices go through the slider, and the label is then written from the gain the slider
// reports. A menu closed without a choice matches neither action and changes nothing.
void showFaderMenu(MyVolumeSlider* slider, QLabel* label)
{
    QMenu menu;
    const QAction* reset = menu.addAction(QStringLiteral("Reset to 0 db"));
    const QAction* ask = menu.addAction(QStringLiteral("Set volume..."));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    // Gain is linear, so 0 dB is 1.0.
    if (chosen == reset)
        slider->setGain(1.0f);
    else if (chosen == ask)
        askVolumeInDb(slider);
    else
        return;
    setDbLabel(label, slider->gain());
}

void addFader(QWidget* container, QHBoxLayout* row, float gain)
{
    auto* slider = new MyVolumeSlider(container);
    // The layout gives the label its parent, after every row's boxes and faders.
    auto* label = new QLabel(QStringLiteral("0 dB"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the row from shifting as the text changes. The container's font is
    // measured because the label has no parent yet.
    label->setFixedWidth(widestDbTextWidth(container->fontMetrics(), dbSuffix));
    slider->setOrientation(Qt::Horizontal);
    slider->setToolTip(QStringLiteral("Set the volume of the signal"));
    slider->setGain(gain);
    slider->setFixedWidth(100);
    slider->setFixedHeight(rowHeight);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(slider);
    row->addWidget(label);
    slider->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the label as context object the connection ends when either widget is deleted, so both
    // captured pointers are valid when the lambda is entered.
    QObject::connect(slider, &QWidget::customContextMenuRequested, label,
                     [slider, label] { showFaderMenu(slider, label); });
    QObject::connect(slider, &QSlider::valueChanged, label, [slider, label] { setDbLabel(label, slider->gain()); });
    // The gain was set before valueChanged was connected, so the first text has to be written
    // here.
    setDbLabel(label, slider->gain());
}

// Creates the widgets in the order the reader expects: unnamed box, named box, fader. The returned
// layout has no parent until the caller adds it to the column of rows.
QHBoxLayout* makeRow(QWidget* container, const ChannelSelectionEntry& entry, int rowNumber, const QString& toolTip,
                     bool withVolume, bool twoBoxes)
{
    auto* row = new QHBoxLayout;
    MyCheckBox* unnamed = nullptr;
    if (twoBoxes) {
        unnamed = makeBox(container, toolTip, entry.checkState);
        unnamed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(unnamed);
    }
    auto* named = new ElidingCheckBox(entry.name, toolTip, container);
    // With two boxes the unnamed one has already taken checkState, so the named one shows the
    // second state; a lone box shows checkState.
    named->setCheckState(Qt::CheckState(twoBoxes ? entry.secondCheckState : entry.checkState));
    named->setFixedHeight(rowHeight);
    named->setObjectName(QString::number(rowNumber));
    if (entry.channelId == -1) {
        QFont font = named->font();
        font.setStrikeOut(true);
        named->setFont(font);
    }
    if (entry.highlighted) {
        const QString sheet =
            QStringLiteral("QCheckBox { color: %1 }").arg(colorPalette.color(highlightedTextAndWidgetsColorId).name());
        // The QCheckBox selector also matches classes derived from it, such as the two used here.
        named->setStyleSheet(sheet);
        if (unnamed)
            unnamed->setStyleSheet(sheet);
    }
    named->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(named);
    row->addItem(new QSpacerItem(10, rowHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (withVolume)
        addFader(container, row, entry.gain);
    return row;
}

} // namespace

void buildChannelSelectionGrid(bool sort, QWidget* container, QList<ChannelSelectionEntry>& entries,
                               const QString& toolTip, bool withVolume, bool twoBoxes)
{
    // Sorts the caller's own list, even when the container turns out to be null, so afterwards row
    // i shows entries[i]. Names that differ only in case may end up in either order.
    if (sort) {
        std::sort(entries.begin(), entries.end(), [](const ChannelSelectionEntry& a, const ChannelSelectionEntry& b) {
            return a.name.toLower() < b.name.toLower();
        });
    }
    if (!container) {
        qInfo("Widget is null!");
        return;
    }
    removeGridWidgets(container);
    // A widget keeps its first layout and refuses a second, so the old one must go before
    // setLayout. Deleting a layout does not delete the widgets it arranged; those were removed
    // above.
    delete container->layout();
    auto* rows = new QVBoxLayout;
    for (int i = 0; i < entries.size(); ++i)
        rows->addLayout(makeRow(container, entries.at(i), i, toolTip, withVolume, twoBoxes));
    // Takes up the spare height, so the rows stay together at the top.
    rows->addItem(new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    container->setLayout(rows);
    container->setMinimumSize(0, 0);
}

int readChannelSelectionGrid(QWidget* container, QList<ChannelSelectionEntry>& entries, bool withVolume, bool twoBoxes)
{
    // Entries are left untouched here, and the 0 looks the same as a grid with nothing checked.
    if (!container) {
        qInfo("Widget is null!");
        return 0;
    }
    entries.clear();
    // Reused for all rows: a field the grid has no widget for keeps its default, such as gain 1.0
    // without faders.
    ChannelSelectionEntry current;
    bool haveNamedBox = false;
    bool haveFader = false;
    int row = 0;
    int checked = 0;
    // Children come in the order they were made: per row the boxes, then the fader.
    for (QObject* child : container->children()) {
        const QLatin1String className(child->metaObject()->className());
        if (const auto* box = qobject_cast<const QCheckBox*>(child)) {
            // In a two-box grid the empty text is what tells the first box from the named one.
            if (twoBoxes && box->text().isEmpty()) {
                current.checkState = box->checkState();
            } else {
                current.channelId = row;
                current.name = box->text();
                (twoBoxes ? current.secondCheckState : current.checkState) = box->checkState();
                haveNamedBox = true;
            }
            if (box->checkState() == Qt::Checked)
                ++checked;
        } else if (className == QLatin1String("MyVolumeSlider")) {
            // The exact class name was matched just above, which is what makes the static cast
            // valid.
            current.gain = static_cast<MyVolumeSlider*>(child)->gain();
            haveFader = true;
        }
        // A row is complete at its last widget: the fader withVolume, else the named box. With two
        // boxes and faders, the children box, box, fader give entry 0 and the next three give
        // entry 1. Labels match neither branch and find the flags already reset.
        if (haveNamedBox && (!withVolume || haveFader)) {
            entries.append(current);
            ++row;
            haveNamedBox = false;
            haveFader = false;
        }
    }
    return checked;
}
