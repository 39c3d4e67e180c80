/*
 * Edits the automation curves of one loop: a tree chooses the parameter a curve drives, a table
 * holds its points, and spin boxes hold its baseline and volume ceiling. The dialog remembers the
 * curve by id and looks it up through the loop at each use, because either can disappear while the
 * window is open. Points and spin box values stay in the widgets until processApply checks them,
 * resolves the tree choice to a target, binds the curve by name and swaps in an edited copy under
 * engineMutex. refresh goes the other way and rebuilds tree, list and table from the model.
 * savedCurve is the copy that Cancel puts back.
 */
#include "dialogs/dialogautomationcurve.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/formbuilding.h"
#include "app/modalloops.h"
#include "app/mydbspinbox.h"
#include "app/numberfunctions.h"
#include "app/windowstacking.h"
#include "dialogs/automationpointdelegate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/plugintext.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "widgets/dialogchoosecolor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// The constructor stores the newest editor here. The destructor clears it only while it still
// points at the dying dialog, so closing an older editor leaves a newer one registered.
std::atomic<DialogAutomationCurve*> openAutomationDialog{nullptr};

namespace {

// Kinds stored in the tree items under kindRole. Root items and chains carry none. The two dummy
// kinds mark a placeholder child, which makes a branch expandable before its real children are
// loaded.
const QString globalParam = QStringLiteral("global_param");
const QString trackParam = QStringLiteral("track_param");
const QString pluginFolder = QStringLiteral("plugin_folder");
const QString dummyPlugin = QStringLiteral("dummy_plugin");
const QString pluginItem = QStringLiteral("plugin_item");
const QString dummyParam = QStringLiteral("dummy_param");
const QString pluginParam = QStringLiteral("plugin_param");

constexpr int kindRole = Qt::UserRole;
constexpr int idRole = Qt::UserRole + 1; // a parameter's id, a plug-in's instance id

// Positions closer than this are one point of a curve.
constexpr double samePosition = 1e-6;

// A missing item and an item without a kind both give an empty string, which isParameterKind
// refuses, so callers need no null check of their own.
QString kindOf(const QStandardItem* item)
{
    return item ? item->data(kindRole).toString() : QString();
}

bool isParameterKind(const QString& kind)
{
    return kind == globalParam || kind == trackParam || kind == pluginParam;
}

// An item made unselectable stays enabled, so the user can still expand it but cannot choose it as
// a target.
QStandardItem* treeItem(const QString& text, const QString& kind = {}, bool selectable = true)
{
    auto* item = new QStandardItem(text);
    if (!kind.isEmpty())
        item->setData(kind, kindRole);
    if (!selectable)
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    item->setEditable(false);
    return item;
}

// Every id other than volume reads as Pan. The words must equal the item texts set in
// buildTargetTree, since a path from pathOfTarget is matched against the tree by text.
QString generalName(int32_t generalId)
{
    return generalId == AutomationTarget::volume ? QStringLiteral("Volume") : QStringLiteral("Pan");
}

// A plain number as the table shows it: tiny magnitudes and "-0" as "0".
QString plainText(double plain)
{
    // Six significant digits: 0.123456789 shows as 0.123457, and 1e-12 shows as 0 rather than in
    // exponent form.
    const QString text = QString::number(plain, 'g', 6);
    return std::fabs(plain) < 1e-10 || text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// A point cell: sorted by its stored coordinate, not by its text.
class PointItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;

    // Rounded texts can be equal while the stored coordinates differ, so the coordinates decide
    // when both cells have one. Otherwise the texts are compared as numbers, which puts 9 before
    // 10; a text that is no number counts as 0.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant mine = data(Qt::UserRole);
        const QVariant theirs = other.data(Qt::UserRole);
        if (mine.isValid() && theirs.isValid())
            return mine.toDouble() < theirs.toDouble();
        return text().toDouble() < other.text().toDouble();
    }
};

// An invalid stored value leaves Qt::UserRole unset, which makes the comparison fall back to the
// text. The table takes ownership of the cell once setItem is called.
QTableWidgetItem* pointCell(const QString& text, const QVariant& stored)
{
    auto* item = new PointItem(text);
    if (stored.isValid())
        item->setData(Qt::UserRole, stored);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

DialogAutomationCurve::DialogAutomationCurve(AutomationLoop* loop, AutomationCurve* curve, QWidget* parent)
    : MyQDialog(parent)
    , edited(loop)
    , context(loop ? dynamic_cast<EngineContext*>(loop->context()) : nullptr)
{
    openAutomationDialog = this;
    if (context)
        context->automationCurveEditorOpen = true;
    buildForm();
    setAlwaysOnTop(true);
    // The ranges are set before any value arrives, because a spin box clamps what it is given. The
    // baseline range is the wider one, since that box shows the plain value of whichever parameter
    // the curve drives and not just decibels.
    dbSpinBoxMaxValueForVolume->setRange(-100.0, 1000.0);
    dbSpinBoxBaseline->setRange(-10000.0, 10000.0);
    setCurrentCurve(curve);
    if (curve)
        savedCurve = *curve;
    targetModel = new QStandardItemModel(this);
    targetProxy = new QSortFilterProxyModel(this);
    targetProxy->setSourceModel(targetModel);
    targetProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A parent stays visible while a descendant matches the search. Plug-in parameters enter the
    // model when their branch is loaded, so the search covers the branches loaded so far.
    targetProxy->setRecursiveFilteringEnabled(true);
    treeView->setModel(targetProxy);
    treeView->setItemDelegate(new GlobalFontDelegate(treeView));
    pointDelegate = new AutomationPointDelegate(this);
    // The delegate gets a look-up instead of a pointer, because the current curve changes with the
    // list and may be deleted between two edits.
    pointDelegate->findCurve = [this] { return currentCurve(); };
    tableWidgetPoints->setItemDelegate(pointDelegate);
    targetModel->setHorizontalHeaderLabels({QStringLiteral("Automation Target")});
    buildTargetTree();
    connect(lineEditSearch, &QLineEdit::textChanged, targetProxy, &QSortFilterProxyModel::setFilterFixedString);
    // Ties the on_name_signal slots to the widgets by object name, so it has to follow buildForm.
    // Renaming a widget there without its slot breaks the connection.
    QMetaObject::connectSlotsByName(this);
    refresh();
    // refresh validates only when there is a curve. Without one, this call is what disables OK and
    // Apply until a parameter is chosen.
    validateForm();
    labelCurrent->hide();
    labelParamString->hide();
    if (curve)
        showCurrentValue(curve->target);
    else
        showBaselineControls(AutomationTarget());
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

DialogAutomationCurve::~DialogAutomationCurve()
{
    // compare_exchange_strong takes the expected value by reference and overwrites it when the
    // exchange fails, so it needs a local variable instead of this.
    DialogAutomationCurve* self = this;
    openAutomationDialog.compare_exchange_strong(self, nullptr);
    if (context)
        context->automationCurveEditorOpen = false;
}

AutomationLoop* DialogAutomationCurve::liveLoop() const
{
    // The look-up for reading: null means the loop is gone, and callers then leave the form alone
    // or report failure. Writes go through findLoopForApply, which passes a parent window and a
    // reason.
    return edited.findQuietly();
}

AutomationCurve* DialogAutomationCurve::currentCurve() const
{
    if (currentCurveId.isEmpty())
        return nullptr;
    // The lock covers the search and not the use of the result. Callers should look the curve up
    // again after anything that runs an event loop, and should call this before taking engineMutex
    // themselves, as the callers here do.
    const QMutexLocker engine(&engineMutex);
    const AutomationLoop* loop = edited.find();
    return loop ? loop->findCurveById(currentCurveId) : nullptr;
}

AutomationLoop* DialogAutomationCurve::findLoopForApply() const
{
    return edited.findForEdit(parentWidget(), QStringLiteral("its automation curve was being edited"));
}

void DialogAutomationCurve::setCurrentCurve(const AutomationCurve* curve)
{
    // Null clears the id, which puts the form in the state of a curve not yet created:
    // currentCurve then returns null until an Apply binds one.
    currentCurveId = curve ? curve->curveId : QString();
}

void DialogAutomationCurve::buildForm()
{
    setObjectName(QStringLiteral("DialogAutomationCurve"));
    setWindowTitle(QStringLiteral("Automation Curve"));
    resize(624, 450);
    comboBoxCurveList = named<QComboBox>("comboBoxCurveList");
    comboBoxCurveList->setToolTip(QStringLiteral("Select an automation curve to edit"));
    pushAddCurve = named<QPushButton>("pushAddCurve", QStringLiteral("+"));
    pushAddCurve->setToolTip(QStringLiteral("Create a new automation curve"));
    pushAddCurve->setFont(QFont(QStringLiteral("Tahoma"), 12));
    pushAddCurve->setFixedSize(30, 21);
    pushButtonColor = named<QPushButton>("pushButtonColor");
    pushButtonColor->setFlat(true);
    pushButtonColor->setToolTip(QStringLiteral("Change the display color of this curve"));
    auto* rename = named<QPushButton>("pushButtonRename", QStringLiteral("Rename..."));
    rename->setToolTip(QStringLiteral("Change the name of the current curve"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(named<QLabel>("label", QStringLiteral("Curve Name:")));
    nameRow->addWidget(comboBoxCurveList, 1);
    nameRow->addWidget(pushAddCurve);
    nameRow->addWidget(pushButtonColor);
    nameRow->addWidget(rename);

    lineEditSearch = named<QLineEdit>("lineEditSearch");
    lineEditSearch->setClearButtonEnabled(true);
    lineEditSearch->setToolTip(QStringLiteral("Search for a specific parameter"));
    treeView = named<QTreeView>("treeView");
    auto* targetGroup = new QWidget;
    auto* targetLayout = new QVBoxLayout(targetGroup);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(named<QLabel>("label_2", QStringLiteral("Search: ")));
    searchRow->addWidget(lineEditSearch);
    targetLayout->addLayout(searchRow);
    targetLayout->addWidget(treeView);

    // The table and its two buttons share one widget, so that they disappear together when there
    // are no points to edit.
    widgetPoints = named<QWidget>("widgetPoints");
    auto* add = named<QPushButton>("pushButtonAdd", QStringLiteral("Add"));
    add->setToolTip(QStringLiteral("Insert a new automation point"));
    auto* remove = named<QPushButton>("pushButtonRemovePoint", QStringLiteral("Remove"));
    remove->setToolTip(QStringLiteral("<html><head/><body><p>Delete selected point. </p><p>Note: Start and end points "
                                      "are required and cannot be removed.</p></body></html>"));
    tableWidgetPoints = named<QTableWidget>("tableWidgetPoints");
    auto* pointsLayout = new QVBoxLayout(widgetPoints);
    pointsLayout->setContentsMargins(0, 0, 0, 0);
    pointsLayout->addLayout(rowOf({add, remove}));
    pointsLayout->addWidget(tableWidgetPoints);
    auto* middle = new QHBoxLayout;
    middle->addWidget(targetGroup, 1);
    middle->addWidget(widgetPoints, 1);

    labelMaximumdB = named<QLabel>("labelMaximumdB", QStringLiteral("Maximum dB: "));
    dbSpinBoxMaxValueForVolume = named<MyDbSpinBox>("dbSpinBoxMaxValueForVolume");
    labelBaseline = named<QLabel>("labelBaseline", QStringLiteral("Baseline: "));
    dbSpinBoxBaseline = named<MyDbSpinBox>("dbSpinBoxBaseline");
    // A spin box rounds to its decimals and Apply reads the rounded value back into the curve, so
    // the five decimals keep an untouched value close to the one loaded.
    for (MyDbSpinBox* box : {dbSpinBoxMaxValueForVolume, dbSpinBoxBaseline})
        box->setDecimals(5);
    pushButtonSetBaselineToCurrent = named<QPushButton>("pushButtonSetBaselineToCurrent", QStringLiteral("<"));
    pushButtonSetBaselineToCurrent->setToolTip(QStringLiteral("Set baseline from current value"));
    pushButtonSetBaselineToCurrent->setMaximumWidth(30);
    labelCurrent = named<QLabel>("labelCurrent", QStringLiteral("Current:"));
    labelParamString = named<QLabel>("labelParamString");
    auto* valuesRow = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{labelMaximumdB, dbSpinBoxMaxValueForVolume, labelBaseline,
                                                           dbSpinBoxBaseline, pushButtonSetBaselineToCurrent,
                                                           labelCurrent, labelParamString})
        valuesRow->addWidget(widget);
    valuesRow->addStretch();

    labelErrorMessage = named<QLabel>("labelErrorMessage");
    auto* buttons =
        named<QDialogButtonBox>("buttonBox", QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    // OK closes only once its Apply succeeded (on_buttonBox_clicked accepts then).
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Both buttons are kept because validateForm enables and disables them, and
    // on_buttonBox_clicked tells the clicked button apart by comparing pointers.
    okButton = buttons->button(QDialogButtonBox::Ok);
    applyButton = buttons->button(QDialogButtonBox::Apply);
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(labelErrorMessage, 1);
    lastRow->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(middle, 1);
    layout->addLayout(valuesRow);
    layout->addLayout(lastRow);
}

// ---- Refreshing ----

void DialogAutomationCurve::refresh()
{
    // When the loop is gone the form stays as it was. Otherwise the rows below are thrown away and
    // rebuilt, so tree items, model indexes and the selection from before this call are no longer
    // usable.
    const AutomationLoop* loop = liveLoop();
    if (!loop)
        return;
    const AutomationCurve* curve = currentCurve();
    targetModel->removeRows(0, targetModel->rowCount());
    targetModel->setHorizontalHeaderLabels({QStringLiteral("Automation Target")});
    buildTargetTree();
    comboBoxCurveList->clear();
    for (const AutomationCurve* other : loop->curves)
        comboBoxCurveList->addItem(other->name());
    if (curve) {
        pendingName = curve->name();
    } else {
        // A name already proposed, or typed through Rename before the first Apply, is kept.
        // Otherwise counting starts past the number of curves and skips names in use: with Curve 1
        // and Curve 3 in the loop, n starts at 3, is taken, and Curve 4 is proposed.
        if (pendingName.isEmpty()) {
            int n = int(loop->curves.size()) + 1;
            while (loop->findCurve(QStringLiteral("Curve %1").arg(n)))
                ++n;
            pendingName = QStringLiteral("Curve %1").arg(n);
        }
        // The curve does not exist yet, so its name is added to the list by hand; Apply will
        // create it under this name.
        comboBoxCurveList->addItem(pendingName);
    }
    comboBoxCurveList->setCurrentText(pendingName);
    okButton->setDefault(false);
    okButton->setAutoDefault(false);
    if (curve) {
        curveColor = curve->curveColor;
        // The rebuilt tree has lost its selection, so the curve's target is selected again. When
        // its chain or plug-in is gone the path is empty, no parameter gets selected, and
        // validateForm disables OK and Apply.
        const QStringList path = pathOfTarget(curve->target);
        if (!path.isEmpty())
            selectTargetPath(treeView, path);
        validateForm();
    } else {
        curveColor = QColor(QStringLiteral("yellow"));
    }
    // Runs when control is back in the event loop and reads curveColor at that time. With the
    // dialog as the receiver, a pending call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, &DialogAutomationCurve::updateColorSwatch);
    fillPointsTable();
}

// The texts of the tree items down to the target, loading the plug-in branches on the way.
QStringList DialogAutomationCurve::pathOfTarget(const AutomationTarget& target)
{
    if (!context)
        return {};
    const FxChain* chain = context->findChainByName(target.trackId);
    switch (target.type) {
    case AutomationTarget::global:
        return {QStringLiteral("Global"), generalName(target.generalId)};
    case AutomationTarget::chain:
        if (!chain || !chain->track)
            return {};
        return {QStringLiteral("Tracks"), chain->Name, generalName(target.generalId)};
    case AutomationTarget::pluginParameter: {
        const PluginFx* plugin = chain ? chain->findPlugin(target.pluginId) : nullptr;
        if (!plugin)
            return {};
        QStringList path{QStringLiteral("Tracks"), chain->Name, QStringLiteral("Plugins")};
        // Each level exists only after the one above is loaded. Expanding Plugins creates the
        // plug-in items, and expanding the plug-in creates its parameters; without both steps
        // selectTargetPath would stop at the missing level.
        expandPath(treeView, path);
        path.append(plugin->Name);
        expandPath(treeView, path);
        // This title has to read the same as the item text made by loadPluginParameters, because
        // the selection compares texts.
        path.append(plugin->parameterTitle(VST3::ParamID(target.pluginParamId)));
        return path;
    }
    default:
        return {};
    }
}

void DialogAutomationCurve::fillPointsTable()
{
    tableWidgetPoints->clearContents();
    const AutomationCurve* curve = currentCurve();
    if (!curve || curve->points().empty()) {
        widgetPoints->hide();
        return;
    }
    widgetPoints->show();
    tableWidgetPoints->setUpdatesEnabled(false);
    // With sorting on, setting a cell in the sort column can move its row, and the remaining cells
    // of that row would land in another one.
    tableWidgetPoints->setSortingEnabled(false);
    // Blocked so that filling the table does not reach on_tableWidgetPoints_cellChanged, which
    // would validate and sort a half-filled table. The former state is put back afterwards, so a
    // block set by a caller survives.
    const bool blocked = tableWidgetPoints->blockSignals(true);
    const std::vector<AutomationPoint>& points = curve->points();
    tableWidgetPoints->setRowCount(int(points.size()));
    tableWidgetPoints->setColumnCount(3);
    tableWidgetPoints->setHorizontalHeaderLabels({QStringLiteral("Bars"), QStringLiteral("Plain"), QStringLiteral("Text")});
    for (int row = 0; row < int(points.size()); ++row) {
        const AutomationPoint& point = points[size_t(row)];
        // The text is rounded for display while Qt::UserRole keeps the curve's own coordinate. A
        // bar position of 12.34567 shows as 12.346, yet an untouched row is written back without
        // rounding.
        tableWidgetPoints->setItem(row, 0, pointCell(QString::number(curve->toBarPosition(point.x), 'g', 5), point.x));
        tableWidgetPoints->setItem(row, 1, pointCell(plainText(curve->toPlainValue(point.y)), point.y));
        const QString text = curve->valueText(point.y);
        QTableWidgetItem* textCell = pointCell(text, {});
        textCell->setToolTip(text);
        textCell->setForeground(Qt::gray);
        // Leaving out the editable flag makes this column read-only: its text is derived from the
        // value in the second column.
        textCell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        tableWidgetPoints->setItem(row, 2, textCell);
    }
    QHeaderView* header = tableWidgetPoints->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(2, 100);
    tableWidgetPoints->blockSignals(blocked);
    tableWidgetPoints->setSortingEnabled(true);
    tableWidgetPoints->setUpdatesEnabled(true);
}

// ---- Validation ----

bool DialogAutomationCurve::validateForm()
{
    // The points are checked first and the tree choice second, and the first failure gives the
    // message. Without rows only the tree choice counts, which is how a new curve passes before it
    // has points.
    QString message;
    bool valid = true;
    if (tableWidgetPoints->rowCount() > 0) {
        tableWidgetPoints->setSortingEnabled(true);
        // Besides tidying the view, this keeps neighbouring rows neighbours in position, which
        // on_pushButtonAdd_clicked relies on when it measures gaps.
        tableWidgetPoints->sortItems(0, Qt::AscendingOrder);
        if (!hasDistinctPointPositions()) {
            message = QStringLiteral("Invalid point spacing: Some points are too close together or identical!");
            valid = false;
        }
    }
    if (valid) {
        valid = isValidTargetCurrent(treeView);
        if (!valid)
            message = QStringLiteral("Please select a valid parameter");
    }
    okButton->setEnabled(valid);
    applyButton->setEnabled(valid);
    // A new curve cannot be started while the present form is invalid, so this button follows the
    // same state as OK and Apply.
    pushAddCurve->setEnabled(valid);
    labelErrorMessage->setText(message);
    return valid;
}

bool DialogAutomationCurve::hasDistinctPointPositions() const
{
    const AutomationLoop* loop = liveLoop();
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!loop || !(loop->lengthBars > 0.0))
        return false;
    AutomationCurve scratch;
    const int rows = tableWidgetPoints->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem* cell = tableWidgetPoints->item(row, 0);
        if (!cell) {
            qInfo("here1:");
            return false;
        }
        bool ok = false;
        // The stored coordinate counts here, not the text shown, so a cell that has text but no
        // usable stored number fails the form.
        const double x = cell->data(Qt::UserRole).toDouble(&ok);
        if (!ok || std::isnan(x)) {
            qInfo("here: could not convert to double  %s", qPrintable(cell->text()));
            return false;
        }
        scratch.setPoint(x, 0.0, {.dragging = false, .clamp = false});
    }
    // Each row was put into an empty scratch curve, where a point at an occupied position replaces
    // the one there. Rows at 0, 0.5, 0.5 and 1 leave three points for four rows, which reveals the
    // duplicate without comparing pairs.
    if (int(scratch.points().size()) != rows) {
        qInfo("Nb points are different! %d vs %d", int(scratch.points().size()), rows);
        return false;
    }
    return true;
}

// ---- Points ----

void DialogAutomationCurve::appendPointRow(double x, double y, const QString& barText, const QString& plainTextShown)
{
    // Sorting and signals are off until all three cells are in: the row would otherwise move after
    // its first cell, and a change signal would validate an incomplete row. The point lives in the
    // table alone until Apply.
    const bool sorting = tableWidgetPoints->isSortingEnabled();
    tableWidgetPoints->setSortingEnabled(false);
    const bool blocked = tableWidgetPoints->blockSignals(true);
    const int row = tableWidgetPoints->rowCount();
    tableWidgetPoints->insertRow(row);
    tableWidgetPoints->setItem(row, 0, pointCell(barText, x));
    tableWidgetPoints->setItem(row, 1, pointCell(plainTextShown, y));
    const AutomationCurve* curve = currentCurve();
    const QString text = curve ? curve->valueText(y) : QString();
    QTableWidgetItem* textCell = pointCell(text, {});
    textCell->setToolTip(text);
    textCell->setForeground(Qt::gray);
    textCell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    tableWidgetPoints->setItem(row, 2, textCell);
    tableWidgetPoints->blockSignals(blocked);
    tableWidgetPoints->setSortingEnabled(sorting);
    // Turning sorting back on uses the header's current column, so the order by position is asked
    // for explicitly.
    if (sorting)
        tableWidgetPoints->sortItems(0, Qt::AscendingOrder);
}

// The new point halves the widest gap between neighbours.
void DialogAutomationCurve::on_pushButtonAdd_clicked()
{
    // A gap needs two rows, and the curve is needed to convert the new coordinates to bars and
    // plain values.
    const int rows = tableWidgetPoints->rowCount();
    const AutomationCurve* curve = currentCurve();
    if (rows < 2 || !curve)
        return;
    int best = -1;
    double widest = -1.0;
    for (int row = 0; row + 1 < rows; ++row) {
        const QTableWidgetItem* here = tableWidgetPoints->item(row, 0);
        const QTableWidgetItem* next = tableWidgetPoints->item(row + 1, 0);
        if (!here || !next || !tableWidgetPoints->item(row, 1) || !tableWidgetPoints->item(row + 1, 1))
            continue;
        const double gap = next->data(Qt::UserRole).toDouble() - here->data(Qt::UserRole).toDouble();
        // The strict comparison lets the first of equally wide gaps win. Positions 0, 0.2 and 1
        // have gaps of 0.2 and 0.8, so the new point goes to 0.6; between values 0.5 and 1.0 it
        // gets 0.75.
        if (gap > widest) {
            widest = gap;
            best = row;
        }
    }
    if (best < 0)
        return;
    const auto stored = [this](int row, int column) {
        return tableWidgetPoints->item(row, column)->data(Qt::UserRole).toDouble();
    };
    const double x = (stored(best, 0) + stored(best + 1, 0)) * 0.5;
    const double y = (stored(best, 1) + stored(best + 1, 1)) * 0.5;
    appendPointRow(x, y, QString::number(curve->toBarPosition(x), 'f', 4),
                   QString::number(curve->toPlainValue(y), 'f', 5));
    // Sorting may have moved the new row away from the end, so it is found again by its position
    // before it is made current.
    for (int row = 0; row < tableWidgetPoints->rowCount(); ++row) {
        if (std::fabs(tableWidgetPoints->item(row, 0)->data(Qt::UserRole).toDouble() - x) <= 1e-4) {
            tableWidgetPoints->setCurrentCell(row, 0);
            break;
        }
    }
    widgetPoints->show();
}

void DialogAutomationCurve::on_pushButtonRemovePoint_clicked()
{
    // With two rows or fewer nothing is removed. The curve keeps its points until Apply, where
    // writePointsIntoCurve puts back a point missing at either end.
    if (tableWidgetPoints->rowCount() < 3 || tableWidgetPoints->selectedItems().isEmpty())
        return;
    QList<int> rows;
    for (const QTableWidgetItem* item : tableWidgetPoints->selectedItems()) {
        // The selection lists cells, so a fully selected row turns up once per column and must be
        // counted once.
        if (!rows.contains(item->row()))
            rows.append(item->row());
    }
    // Removal runs from the bottom up, because removing a row shifts those below it. For rows 1
    // and 3, removing 1 first would leave the old row 3 at index 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    const bool sorting = tableWidgetPoints->isSortingEnabled();
    tableWidgetPoints->setSortingEnabled(false);
    for (int row : rows)
        tableWidgetPoints->removeRow(row);
    tableWidgetPoints->setSortingEnabled(sorting);
    if (tableWidgetPoints->rowCount() == 0)
        widgetPoints->hide();
    validateForm();
}

void DialogAutomationCurve::on_tableWidgetPoints_cellChanged(int row, int column)
{
    // The code that fills the table blocks signals, so this runs for edits in the cells and not
    // for refills. Validating also sorts, so the changed row may move.
    validateForm();
    if (QTableWidgetItem* cell = tableWidgetPoints->item(row, column))
        tableWidgetPoints->scrollToItem(cell, QAbstractItemView::PositionAtCenter);
}

// Every row gives a point; the curve keeps points at both ends (at its baseline when the
// table has none there).
void DialogAutomationCurve::writePointsIntoCurve(AutomationCurve& curve, bool replace)
{
    // A curve that Apply has just created is not cleared and keeps the points it was created with.
    if (replace)
        curve.clearPoints();
    for (int row = 0; row < tableWidgetPoints->rowCount(); ++row) {
        const QTableWidgetItem* bars = tableWidgetPoints->item(row, 0);
        const QTableWidgetItem* plain = tableWidgetPoints->item(row, 1);
        if (!bars || !plain)
            continue;
        const QVariant x = bars->data(Qt::UserRole);
        const QVariant y = plain->data(Qt::UserRole);
        if (x.isValid() && y.isValid()) {
            curve.setPoint(x.toDouble(), y.toDouble(), {.dragging = false, .clamp = true});
            continue;
        }
        // Without stored coordinates the shown texts are read as bars and plain value, and the
        // curve converts them back to its own scale. A row whose texts are not both numbers adds
        // no point.
        qInfo("Note: Recovering normalized values from EditRole");
        bool barsOk = false;
        bool plainOk = false;
        const double barValue = bars->data(Qt::EditRole).toString().toDouble(&barsOk);
        const double plainValue = plain->data(Qt::EditRole).toString().toDouble(&plainOk);
        if (barsOk && plainOk)
            curve.setPoint(curve.toRelativePosition(barValue), curve.toNormalizedValue(plainValue),
                           {.dragging = false, .clamp = true});
    }
    // Both ends are looked for before either is added, because setPoint changes the vector this
    // reference stands for. The tolerance counts a point at 0.0000005 as the start, so no second
    // one is placed beside it.
    const std::vector<AutomationPoint>& points = curve.points();
    const double baseline = curve.baselineValue();
    const bool hasStart = std::any_of(points.begin(), points.end(),
                                      [](const AutomationPoint& point) { return point.x <= samePosition; });
    const bool hasEnd = std::any_of(points.begin(), points.end(),
                                    [](const AutomationPoint& point) { return point.x >= 1.0 - samePosition; });
    if (!hasStart)
        curve.setPoint(0.0, baseline, {.dragging = false, .clamp = true});
    if (!hasEnd)
        curve.setPoint(1.0, baseline, {.dragging = false, .clamp = true});
    curve.noteChange();
}

// ---- Apply, OK and Cancel ----

// The form's limits and baseline go to the target the engine reads in a short hold; the
// points are written into a copy of the curve (a long table would hold the engine up),
// which takes the curve's place in another. Curve points are written on the GUI thread
// only, so the copy is current.
void DialogAutomationCurve::applyFormToCurve(AutomationCurve& curve, bool replacePoints)
{
    {
        const QMutexLocker locker(&engineMutex);
        // isHidden reports whether the box itself was hidden, whatever the state of the window,
        // and showBaselineControls hides this one for targets that are not a volume. Visibility
        // thus decides whether the value is written.
        if (!dbSpinBoxMaxValueForVolume->isHidden())
            curve.setMaxForVolume(dbToGain(dbSpinBoxMaxValueForVolume->value()));
        if (!dbSpinBoxBaseline->isHidden()) {
            // The ceiling is already stored, so the curve converts the baseline with the new one
            // in place. Differences up to 0.001 are treated as spin box rounding: 0.50004 against
            // a stored 0.5 changes nothing.
            const double normalized = curve.toNormalizedValue(dbSpinBoxBaseline->value());
            if (std::fabs(normalized - curve.baselineValue()) > 0.001)
                curve.setBaselineValue(normalized);
        }
    }
    // Copied after the first hold, so that the copy includes the new ceiling and baseline. Inside
    // this method the name hides the member that refers to the loop.
    AutomationCurve edited = curve;
    writePointsIntoCurve(edited, replacePoints);
    {
        const QMutexLocker locker(&engineMutex);
        // Swapping keeps the hold short. The former points end up in the local copy, which is
        // destroyed after the lock is released, so freeing them does not keep the engine waiting.
        std::swap(curve, edited);
        curve.setLastValue(-1.0);
        curve.noteChange();
    }
}

// The loop is looked for first (a deleted loop would fail the form's checks instead of
// being told of) and again before the write: the volume question runs an event loop.
bool DialogAutomationCurve::processApply()
{
    if (!findLoopForApply() || !validateForm())
        return false;
    // The question comes up only while the ceiling applies. With a baseline of 3 and a ceiling of
    // 0, choice 1 raises the ceiling to 3 and choice 2 lowers the baseline to 0; any other way out
    // leaves both and stops the Apply.
    if (!dbSpinBoxMaxValueForVolume->isHidden() && dbSpinBoxBaseline->value() > dbSpinBoxMaxValueForVolume->value()) {
        DialogVolumeConflict conflict(dbSpinBoxBaseline->value(), dbSpinBoxMaxValueForVolume->value(), this);
        if (runModal(conflict) != QDialog::Accepted)
            return false;
        if (conflict.choice == 1)
            dbSpinBoxMaxValueForVolume->setValue(dbSpinBoxBaseline->value());
        else if (conflict.choice == 2)
            dbSpinBoxBaseline->setValue(dbSpinBoxMaxValueForVolume->value());
    }
    SelectedAutomationTarget selected;
    if (!readSelectedTarget(selected))
        return false;
    AutomationTarget target;
    bool bound = false;
    if (context && resolveSelectedTarget(selected, target)) {
        AutomationLoop* loop = findLoopForApply();
        if (!loop)
            return false;
        // Read before the binding, because setCurrentCurve below makes the answer true for a newly
        // created curve as well.
        const bool hadCurve = currentCurve() != nullptr;
        // The undo record holds the loop as it was before this Apply (copied aside), and
        // is kept only when the curve could be bound. Nothing between the look-up and the
        // edit runs an event loop, so the loop found stays the live one.
        std::unique_ptr<Loop> before = UndoList::copyForUndo(loop);
        bound = context->bindAutomationCurve(loop, selected.curveName, target, curveColor);
        if (AutomationCurve* curve = bound ? loop->findCurve(selected.curveName) : nullptr) {
            loop->song->undoList.pushLoopChange(UndoAction::curveChange, loop, std::move(before), -1.0);
            setCurrentCurve(curve);
            applyFormToCurve(*curve, hadCurve);
        }
    }
    // The box waits for the user: never with engineMutex held.
    if (!bound) {
        auto* box = new CustomMessageBox(QStringLiteral("Curve creation failed"),
                                         QStringLiteral("This parameter is not supported yet!"), this);
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        runModal(*box);
        delete box;
        return false;
    }
    if (const AutomationCurve* curve = currentCurve())
        showCurrentValue(curve->target);
    else
        showBaselineControls(AutomationTarget());
    return true;
}

void DialogAutomationCurve::on_buttonBox_clicked(QAbstractButton* button)
{
    if (button == okButton) {
        // An Apply that stopped early (a refused conflict, a target out of reach) keeps
        // the editor open with what the user typed.
        if (processApply())
            accept();
    } else if (button == applyButton) {
        // The refresh shows the curve as it is stored now, and the copy taken afterwards becomes
        // the state a later Cancel returns to.
        processApply();
        refresh();
        if (const AutomationCurve* curve = currentCurve())
            savedCurve = *curve;
    } else if (AutomationCurve* curve = currentCurve(); curve && curve->curveId == savedCurve.curveId) {
        // Cancel restores the curve as it was when it was last saved; a curve whose copy
        // was never taken is left alone rather than given another curve's data.
        AutomationCurve restored = savedCurve;
        // The copy is made before the lock and, being declared first, is destroyed after it, so
        // the hold covers just the swap and the change note. The button box's rejected signal does
        // the closing.
        const QMutexLocker locker(&engineMutex);
        std::swap(*curve, restored);
        curve->noteChange();
    }
}

// ---- Curves ----

void DialogAutomationCurve::on_comboBoxCurveList_textActivated(const QString& text)
{
    const AutomationLoop* loop = liveLoop();
    // The list can also hold the name of a curve not yet applied. It is not found in the loop, so
    // the form returns to the state of a new curve. This signal comes from the user's choice, so
    // the list changes made in refresh do not lead back here.
    AutomationCurve* curve = loop ? loop->findCurve(text) : nullptr;
    setCurrentCurve(curve);
    // Cancel from now on restores the chosen curve as it is now.
    if (curve)
        savedCurve = *curve;
    if (context)
        context->setAutomationDialogTarget(curve);
    refresh();
    if (curve)
        showCurrentValue(curve->target);
    else
        showBaselineControls(AutomationTarget());
}

void DialogAutomationCurve::on_pushAddCurve_clicked()
{
    // Nothing is created in the loop yet. Clearing the id and the name makes refresh propose the
    // next free name, and the curve comes into being when Apply binds it.
    setCurrentCurve(nullptr);
    pendingName.clear();
    tableWidgetPoints->clear();
    // The rows must go as well as the cells: without a curve, fillPointsTable clears the contents
    // but leaves the row count, and validateForm fails on rows that have no cells.
    tableWidgetPoints->setRowCount(0);
    tableWidgetPoints->setColumnCount(0);
    labelCurrent->hide();
    labelParamString->hide();
    dbSpinBoxBaseline->clear();
    dbSpinBoxMaxValueForVolume->clear();
    // Hiding is more than appearance here, since applyFormToCurve skips a hidden spin box and so
    // does not write the cleared values into a curve.
    for (QWidget* widget : std::initializer_list<QWidget*>{labelBaseline, dbSpinBoxBaseline, labelMaximumdB,
                                                           dbSpinBoxMaxValueForVolume, pushButtonSetBaselineToCurrent})
        widget->hide();
    refresh();
}

bool DialogAutomationCurve::nameUsedByAnotherCurve(const QString& name) const
{
    const AutomationLoop* loop = liveLoop();
    // For a curve not yet applied this is null, so every curve of the loop counts as another one.
    // A curve's own name is not a clash. Names differing in letter case are different names.
    const AutomationCurve* current = currentCurve();
    return loop
           && std::any_of(loop->curves.begin(), loop->curves.end(), [current, &name](const AutomationCurve* curve) {
                  return curve != current && curve->name() == name;
              });
}

// Apply finds the curve by its name, so two curves of a loop never share one.
void DialogAutomationCurve::on_pushButtonRename_clicked()
{
    // Lifted while the input window is open, so that this dialog does not cover it, and restored
    // before any of the early returns below.
    suspendAlwaysOnTop();
    bool accepted = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Rename Curve"), QStringLiteral("Enter new name:"),
                                               QLineEdit::Normal, pendingName, &accepted);
    restoreAlwaysOnTop();
    if (!accepted || name.isEmpty() || name == pendingName)
        return;
    if (nameUsedByAnotherCurve(name)) {
        showNonModalWarningBox(this, QStringLiteral("Rename Curve"),
                               QStringLiteral("Another curve of this loop is named %1. Choose another name").arg(name));
        return;
    }
    pendingName = name;
    // Looked up after the input window, which ran an event loop. An existing curve is renamed at
    // once, without waiting for Apply; for a new one the name stays in pendingName, which refresh
    // keeps.
    if (AutomationCurve* curve = currentCurve())
        curve->setName(name);
    refresh();
}

void DialogAutomationCurve::on_pushButtonColor_clicked()
{
    DialogChooseColor chooser(this, curveColor);
    runModal(chooser);
    // The colour stays in the dialog until Apply hands it to bindAutomationCurve; a refresh before
    // that sets it back to the curve's stored colour, or to yellow when there is no curve.
    curveColor = QColor(QStringLiteral("#") + chooser.colorName());
    updateColorSwatch();
}

void DialogAutomationCurve::updateColorSwatch()
{
    QPalette palette = pushButtonColor->palette();
    palette.setColor(QPalette::All, QPalette::Button, curveColor);
    palette.setColor(QPalette::All, QPalette::ButtonText, contrastingTextColor(curveColor));
    pushButtonColor->setPalette(palette);
    // A flat button does not paint its own background, so without this the palette colour would
    // not show.
    pushButtonColor->setAutoFillBackground(true);
}

// ---- Current value and baseline ----

void DialogAutomationCurve::on_pushButtonSetBaselineToCurrent_clicked()
{
    SelectedAutomationTarget selected;
    AutomationTarget target;
    if (!readSelectedTarget(selected) || !context || !resolveSelectedTarget(selected, target))
        return;
    // This has to come before the spin box is set, because it ends by loading the stored baseline
    // into that box. The current value then replaces it on screen and reaches the curve with the
    // next Apply.
    showCurrentValue(target);
    if (const AutomationCurve* curve = currentCurve())
        dbSpinBoxBaseline->setValue(curve->toPlainValue(context->getAutomationParameterValue(target)));
}

void DialogAutomationCurve::showCurrentValue(const AutomationTarget& target)
{
    labelParamString->clear();
    labelParamString->hide();
    labelCurrent->hide();
    const AutomationCurve* curve = currentCurve();
    if (context && curve) {
        labelCurrent->show();
        labelParamString->show();
        const double value = context->getAutomationParameterValue(target);
        const double plain = curve->toPlainValue(value);
        // Tiny values are shown as 0, because -1e-12 with four decimals would read -0.0000.
        const QString number = std::fabs(plain) < 1e-10 ? QStringLiteral("0") : QString::number(plain, 'f', 4);
        labelParamString->setText(number + QStringLiteral(" (") + curve->valueText(value) + QStringLiteral(")"));
    }
    showBaselineControls(target);
}

void DialogAutomationCurve::showBaselineControls(const AutomationTarget& target)
{
    dbSpinBoxBaseline->clear();
    dbSpinBoxMaxValueForVolume->clear();
    const AutomationCurve* curve = currentCurve();
    // Baseline and ceiling belong to a curve, so without one the controls disappear, and
    // applyFormToCurve will not read them.
    if (!curve) {
        for (QWidget* widget : std::initializer_list<QWidget*>{labelBaseline, dbSpinBoxBaseline, labelMaximumdB,
                                                               dbSpinBoxMaxValueForVolume, pushButtonSetBaselineToCurrent})
            widget->hide();
        return;
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{labelBaseline, dbSpinBoxBaseline,
                                                           pushButtonSetBaselineToCurrent, labelCurrent})
        widget->show();
    // The ceiling applies to volume targets only. Its visibility is also what processApply and
    // applyFormToCurve test, so hiding it turns off both the conflict question and the write.
    const bool volume = target.isVolume();
    labelMaximumdB->setVisible(volume);
    dbSpinBoxMaxValueForVolume->setVisible(volume);
    dbSpinBoxBaseline->setValue(curve->toPlainValue(curve->baselineValue()));
    // The curve stores the ceiling as a gain and the box shows decibels; applyFormToCurve converts
    // it back with dbToGain.
    dbSpinBoxMaxValueForVolume->setValue(gainToDb(curve->maxForVolume()));
}

// ---- The target tree ----

void DialogAutomationCurve::buildTargetTree()
{
    // Rows are appended, so a caller must clear the model first, as refresh does. The texts used
    // here are also the keys pathOfTarget returns, so a change to one needs the same change in the
    // other.
    QStandardItem* global = treeItem(QStringLiteral("Global"), {}, false);
    global->appendRow(treeItem(QStringLiteral("Volume"), globalParam));
    targetModel->appendRow(global);
    QStandardItem* tracks = treeItem(QStringLiteral("Tracks"), {}, false);
    if (context) {
        for (const FxChain* chain : context->songChains) {
            if (!chain)
                continue;
            QStandardItem* chainItem = treeItem(chain->Name);
            chainItem->appendRow(treeItem(QStringLiteral("Volume"), trackParam));
            chainItem->appendRow(treeItem(QStringLiteral("Pan"), trackParam));
            QStandardItem* plugins = treeItem(QStringLiteral("Plugins"), pluginFolder, false);
            // The placeholder gives the folder a child and so an expand arrow. The plug-ins are
            // listed when the branch is opened, which spares each refresh from reading every
            // plug-in's parameters.
            plugins->appendRow(treeItem(QStringLiteral("Loading..."), dummyPlugin));
            chainItem->appendRow(plugins);
            tracks->appendRow(chainItem);
        }
    }
    targetModel->appendRow(tracks);
}

void DialogAutomationCurve::on_treeView_expanded(const QModelIndex& index)
{
    // The view shows the filtering proxy, so its indexes must be mapped before the source model
    // can give the item.
    const QModelIndex source = targetProxy->mapToSource(index);
    if (source.isValid())
        loadLazyChildren(targetModel->itemFromIndex(source));
}

void DialogAutomationCurve::loadLazyChildren(QStandardItem* item)
{
    if (!item || !item->hasChildren())
        return;
    const QString kind = kindOf(item);
    const QString firstKind = kindOf(item->child(0));
    // The placeholder as first child means not loaded yet. It is removed before loading, so a
    // second call on the same branch finds no placeholder and adds nothing twice.
    if (kind == pluginFolder && firstKind == dummyPlugin) {
        item->removeRow(0);
        const FxChain* chain = context && item->parent() ? context->findChainByName(item->parent()->text()) : nullptr;
        if (!chain)
            return;
        for (const PluginFx* plugin : chain->plugins) {
            QStandardItem* pluginEntry = treeItem(plugin->Name, pluginItem);
            // The instance id is kept because two plug-ins of a chain can carry the same name, and
            // the name alone could not tell them apart.
            pluginEntry->setData(plugin->ID, idRole);
            pluginEntry->appendRow(treeItem(QStringLiteral("Loading Params..."), dummyParam));
            item->appendRow(pluginEntry);
        }
    } else if (kind == pluginItem && firstKind == dummyParam) {
        item->removeRow(0);
        loadPluginParameters(item);
    }
}

// The plug-in item keeps the instance it was listed for; its parameters are listed once
// per title (the first parameter of a title wins), each with its id.
void DialogAutomationCurve::loadPluginParameters(QStandardItem* item)
{
    // Two levels up from a plug-in item are its folder and then its chain, whose text is the
    // chain's name.
    const QStandardItem* chainItem = item->parent() ? item->parent()->parent() : nullptr;
    if (!context || !chainItem)
        return;
    const FxChain* chain = context->findChainByName(chainItem->text());
    if (!chain)
        return;
    const PluginFx* plugin = chain->findPlugin(item->data(idRole).toString());
    if (!plugin || !plugin->editController)
        return;
    VST3::IEditController* controller = plugin->editController.get();
    // Painting is off while the rows are added, as there can be many. An early return placed
    // between here and the line that turns it on again would leave the tree frozen.
    treeView->setUpdatesEnabled(false);
    QStringList titles;
    const int32_t count = controller->getParameterCount();
    for (int32_t index = 0; index < count; ++index) {
        VST3::ParameterInfo info{};
        if (controller->getParameterInfo(index, info) != VST3::kResultOk)
            continue;
        const QString title = pluginText(info.title);
        if (titles.contains(title))
            continue;
        titles.append(title);
        const QString shortTitle = pluginText(info.shortTitle);
        const double normalized = controller->getParamNormalized(info.id);
        const double plain = controller->normalizedParamToPlain(info.id, normalized);
        // Zeroed first, so that the text reads as empty when the controller does not fill it.
        VST3::String128 text{};
        controller->getParamStringByValue(info.id, normalized, text);
        QStandardItem* parameter = treeItem(title, pluginParam);
        // Stored unsigned, so that an id of 3000000000 reads back as a positive number in
        // readSelectedTarget, where -1 stands for no id.
        parameter->setData(uint32_t(info.id), idRole);
        // The one arg call with all the texts fills the markers in a single pass, so a title that
        // itself contains %2 is not replaced again.
        parameter->setToolTip(
            QStringLiteral("<b>Name:</b> %1<br><b>Short Name:</b> %2<br><b>ID:</b> %3 (Index: %4)<br><hr><b>Current "
                           "Value:</b> %5<br><b>Normalized:</b> %6<br><b>Plain:</b> %7<br><b>Default:</b> %8")
                .arg(title, shortTitle.isEmpty() ? QStringLiteral("N/A") : shortTitle, QString::number(info.id),
                     QString::number(index), pluginText(text), QString::number(normalized, 'f', 4),
                     QString::number(plain, 'f', 2), QString::number(info.defaultNormalizedValue, 'f', 4)));
        item->appendRow(parameter);
    }
    treeView->setUpdatesEnabled(true);
}

bool DialogAutomationCurve::readSelectedTarget(SelectedAutomationTarget& selected)
{
    const QModelIndexList indexes = treeView->selectionModel()->selectedIndexes();
    // With nothing selected the form lets go of its curve and is rebuilt as for a new one, so
    // callers must not use a curve pointer obtained before this call.
    if (indexes.isEmpty()) {
        labelCurrent->hide();
        labelParamString->hide();
        setCurrentCurve(nullptr);
        refresh();
        return false;
    }
    QStandardItem* item = targetModel->itemFromIndex(targetProxy->mapToSource(indexes.first()));
    const QString kind = kindOf(item);
    // For the global volume the track and plug-in stay empty and the id stays -1. A track
    // parameter adds the chain's name; a plug-in parameter adds the instance id and the parameter
    // id too.
    selected = {pendingName, QString(), QString(), item ? item->text() : QString(), -1};
    if (!isParameterKind(kind)) {
        auto* box = new CustomMessageBox(QStringLiteral("Invalid Selection"),
                                         QStringLiteral("Please select a specific parameter, not a category or folder."),
                                         this);
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        runModal(*box);
        delete box;
        return false;
    }
    if (kind == trackParam) {
        selected.trackName = item->parent()->text();
    } else if (kind == pluginParam) {
        const QStandardItem* plugin = item->parent();
        const QStandardItem* folder = plugin ? plugin->parent() : nullptr;
        const QStandardItem* chainItem = folder ? folder->parent() : nullptr;
        if (chainItem) {
            selected.trackName = chainItem->text();
            selected.pluginKey = plugin->data(idRole).toString();
        }
        selected.parameterId = item->data(idRole).toLongLong();
    }
    return true;
}

// A plug-in parameter is bound by the id it was listed with, so that a title that reads as
// a number, or that another parameter shares in other letter case, binds this parameter.
bool DialogAutomationCurve::resolveSelectedTarget(const SelectedAutomationTarget& selected,
                                                  AutomationTarget& target) const
{
    // Global and track parameters carry no id and are resolved by name. The context must not be
    // null here; both callers test it first.
    if (selected.parameterId < 0) {
        bool found = false;
        target = context->resolveAutomationParameter(selected.trackName, selected.pluginKey, selected.parameterName,
                                                     found);
        return found;
    }
    const FxChain* chain = context->findChainByName(selected.trackName);
    const PluginFx* plugin = chain && chain->track ? chain->findPlugin(selected.pluginKey) : nullptr;
    // An empty title is taken to mean that the plug-in has no parameter with this id, so a stale
    // tree item does not bind. The chain also needs a track, because its id goes into the target.
    if (!plugin || plugin->parameterTitle(VST3::ParamID(selected.parameterId)).isEmpty())
        return false;
    target = AutomationTarget();
    target.type = AutomationTarget::pluginParameter;
    target.trackId = chain->track->trackId;
    target.pluginId = selected.pluginKey;
    // The cast keeps the bits: 3000000000 becomes -1294967296, and pathOfTarget casts it back to
    // the same unsigned id.
    target.pluginParamId = int32_t(selected.parameterId);
    return true;
}

bool DialogAutomationCurve::isValidTargetCurrent(const QTreeView* view) const
{
    // Validation looks at the current index, while readSelectedTarget looks at the selection. The
    // kind is read through the proxy, which passes the role on, so no mapping is needed.
    const QModelIndex index = view->currentIndex();
    if (!index.isValid() || !index.model())
        return false;
    return isParameterKind(index.data(kindRole).toString());
}

// Follows the first item with a matching text at each level and does not go back to try a later
// one, so among equal names the first wins. A branch still holding its placeholder gives an
// invalid index for anything below it.
QModelIndex DialogAutomationCurve::findItemByPath(const QStandardItemModel* model, const QStringList& path,
                                                  const QModelIndex& parent)
{
    if (path.isEmpty())
        return {};
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(Qt::DisplayRole).toString() != path.first())
            continue;
        return path.size() == 1 ? index : findItemByPath(model, path.mid(1), index);
    }
    return {};
}

bool DialogAutomationCurve::expandPath(QTreeView* view, const QStringList& path)
{
    if (path.isEmpty())
        return false;
    const QModelIndex source = findItemByPath(targetModel, path);
    if (!source.isValid())
        return false;
    const QModelIndex shown = targetProxy->mapFromSource(source);
    // An item the search filter hides has no index in the view, so the path cannot be expanded
    // then.
    if (!shown.isValid())
        return false;
    view->setCurrentIndex(shown);
    view->expand(shown);
    // expand sends no signal for a branch that is already open, so the children are loaded
    // directly as well. If the signal did load them, this call finds no placeholder and does
    // nothing.
    loadLazyChildren(targetModel->itemFromIndex(source));
    return true;
}

void DialogAutomationCurve::selectTargetPath(QTreeView* view, const QStringList& path)
{
    // Walks the view's own model instead of the source model, so the index found can be given to
    // the view unmapped. A level that is missing or filtered out leaves the current selection as
    // it is.
    const QAbstractItemModel* model = view->model();
    QModelIndex level;
    for (const QString& text : path) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(level) && !found.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, level);
            if (index.data(Qt::DisplayRole).toString() == text)
                found = index;
        }
        if (!found.isValid())
            return;
        level = found;
    }
    view->setCurrentIndex(level);
    view->scrollTo(level);
}

void DialogAutomationCurve::on_treeView_clicked(const QModelIndex&)
{
    // With a curve open, clicking a parameter applies the form at once and binds the curve to that
    // parameter. savedCurve is not updated here, so Cancel can still bring back the former target.
    if (validateForm() && currentCurve()) {
        processApply();
        if (const AutomationCurve* curve = currentCurve())
            showBaselineControls(curve->target);
        refresh();
        return;
    }
    // Either the click was on a folder or no curve exists yet, so the controls that describe a
    // curve are hidden.
    for (QWidget* widget : std::initializer_list<QWidget*>{labelBaseline, labelCurrent, labelParamString, widgetPoints})
        widget->hide();
}

// ---- The volume conflict question ----

DialogVolumeConflict::DialogVolumeConflict(double baselineDb, double maximumDb, QWidget* parent)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogVolumeConflict"));
    setWindowTitle(QStringLiteral("Volume Range Conflict"));
    setAlwaysOnTop(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = named<QLabel>("labelMessage",
                                QStringLiteral("The <b>Baseline (%1 dB)</b> is higher than the curve's <b>Maximum Ceiling "
                                               "(%2 dB)</b>.<br><br>This is not allowed. What would you like to do?")
                                    .arg(baselineDb)
                                    .arg(maximumDb));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* raise = named<QPushButton>("pushButtonRaiseMax", QStringLiteral("Raise Max Volume"));
    auto* lower = named<QPushButton>("pushButtonLowerBaseline", QStringLiteral("Lower Baseline"));
    auto* cancel = named<QPushButton>("pushButtonCancel", QStringLiteral("Cancel"));
    auto* row = new QHBoxLayout;
    for (QPushButton* button : {raise, lower, cancel})
        row->addWidget(button);
    layout->addLayout(row);
    // The choice is stored before accept, since processApply reads it once the modal run has
    // ended. It checks for acceptance first, so closing the window in another way counts as
    // Cancel.
    connect(raise, &QPushButton::clicked, this, [this] {
        choice = 1;
        accept();
    });
    connect(lower, &QPushButton::clicked, this, [this] {
        choice = 2;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        choice = 0;
        reject();
    });
}
