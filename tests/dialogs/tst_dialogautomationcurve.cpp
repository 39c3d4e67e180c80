/*
 * Drives the automation curve editor through its widgets and checks what reaches the curve, the
 * song's undo list and the rendered audio. Each test gets a new engine context with two chains,
 * one holding a gain plug-in and one empty, and an automation loop that owns the curves; the
 * editor is created over that loop, either on a given curve or for a new one. Edits stay in the
 * dialog until Apply or OK writes them. While a dialog object exists the loops are silent, so
 * tests that listen must destroy it first. Modal questions are answered by timers started before
 * the click that opens them.
 */
#include "app/mydbspinbox.h"
#include "app/numberfunctions.h"
#include "dialogs/dialogautomationcurve.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"

#include "engine/enginegraphfixture.h"
#include "briefhold.h"
#include "formfields.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTreeView>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Block length handed to the test driver, in frames.
constexpr int32_t frames = 64;

// Every test uses targets of its own: the target table lives as long as the process.
QString uniqueName(const char* name)
{
    // Gives the same result for the same argument within one test, so a test that needs several
    // names must vary the argument or add a number. Without a data row the tag is null and adds
    // nothing.
    return QString::fromLatin1(name) + QString::fromLatin1(QTest::currentTestFunction())
           + QString::fromLatin1(QTest::currentDataTag());
}

// Four levels, down to the plug-in. Append a parameter's title with << to get the path of a target
// that can be chosen.
QStringList pluginPath(const QString& chain, const QString& plugin)
{
    return {"Tracks", chain, "Plugins", plugin};
}

// Clicks a button of the volume conflict question once it shows.
void answerConflict(const QString& button)
{
    // The click that raises the question blocks in its event loop, so the answer must be scheduled
    // beforehand: call this before clicking Apply or OK.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        // The cast gives null while no modal window is up or while it is another kind of window,
        // and the timer then tries again 10 ms later.
        auto* question = qobject_cast<DialogVolumeConflict*>(QApplication::activeModalWidget());
        if (!question)
            return;
        field<QPushButton>(*question, button.toLatin1().constData())->click();
        // The timer is inside its own signal here, so it is deleted later by the event loop and
        // not on the spot.
        timer->deleteLater();
    });
    timer->start(10);
}

} // namespace

class TestDialogAutomationCurve : public QObject {
    Q_OBJECT

private:
    // The driver is built on the context, so it has to be destroyed before it.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    // The plain pointers below belong to the context's song and are valid only between init() and
    // cleanup().
    FxChain* synth = nullptr;
    FxChain* empty = nullptr;
    PluginFx* gain = nullptr;
    AutomationLoop* loop = nullptr;

    // Without a curve the editor opens for a new one. It gets no parent, so the returned pointer
    // is its only owner and the test decides when it is destroyed.
    std::unique_ptr<DialogAutomationCurve> editor(AutomationCurve* curve = nullptr)
    {
        return std::make_unique<DialogAutomationCurve>(loop, curve, nullptr);
    }
    static QTreeView* tree(DialogAutomationCurve& dialog) { return field<QTreeView>(dialog, "treeView"); }
    static QTableWidget* table(DialogAutomationCurve& dialog) { return field<QTableWidget>(dialog, "tableWidgetPoints"); }
    static QPushButton* button(DialogAutomationCurve& dialog, QDialogButtonBox::StandardButton which)
    {
        return field<QDialogButtonBox>(dialog, "buttonBox")->button(which);
    }
    // The tree item of the path made current and clicked, as the user does.
    static void chooseTarget(DialogAutomationCurve& dialog, const QStringList& path)
    {
        // Plug-ins and parameters enter the tree only when their branch opens. A path such as
        // Tracks, chain, Plugins, plug-in, Gain therefore needs the first three levels expanded
        // and then the first four, in that order. Shorter paths are there from the start.
        if (path.size() > 3) {
            dialog.expandPath(tree(dialog), path.mid(0, 3));
            dialog.expandPath(tree(dialog), path.mid(0, 4));
        }
        dialog.selectTargetPath(tree(dialog), path);
        // A failed check returns from this helper only: the test is marked as failed, but its next
        // lines still run.
        QVERIFY(tree(dialog)->currentIndex().isValid());
        // Selecting an item from code does not emit clicked(), so the signal is sent by hand.
        Q_EMIT tree(dialog)->clicked(tree(dialog)->currentIndex());
    }
    // An invalid parent stands for the top level of the tree.
    static QStringList childTexts(const QAbstractItemModel* model, const QModelIndex& parent)
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(parent); ++row)
            texts << model->index(row, 0, parent).data().toString();
        return texts;
    }
    // Walks the model the view shows, so an item that the search has filtered out counts as
    // missing. Returns an invalid index as soon as one level has no match.
    static QModelIndex shownIndex(DialogAutomationCurve& dialog, const QStringList& path)
    {
        const QAbstractItemModel* model = tree(dialog)->model();
        QModelIndex level;
        for (const QString& text : path) {
            QModelIndex found;
            for (int row = 0; row < model->rowCount(level); ++row) {
                // The comparison respects case, which keeps titles such as "Level" and "level"
                // apart.
                if (model->index(row, 0, level).data().toString() == text)
                    found = model->index(row, 0, level);
            }
            if (!found.isValid())
                return {};
            level = found;
        }
        return level;
    }
    // Makes a curve with both end points, at x 0 and x 1, and a baseline of 0.5. The values are
    // normalized, and the loop keeps ownership.
    AutomationCurve* addCurve(const QString& name, const AutomationTarget& target, double y0, double y1)
    {
        AutomationCurve* curve = loop->addCurve(name, target);
        curve->setBaselineValue(0.5);
        curve->setPoint(0.0, y0);
        curve->setPoint(1.0, y1);
        return curve;
    }
    // The chain is named by its track's id, not by its name. The pan test takes this target and
    // changes only generalId.
    AutomationTarget chainVolume() const
    {
        AutomationTarget target;
        target.type = AutomationTarget::chain;
        target.generalId = AutomationTarget::volume;
        target.trackId = synth->track->trackId;
        return target;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        addRecord(context->catalogue, "Test Twins", true, testBundle("CadenzioTwins"), {}, {"Fx"});
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        // The chains use different inputs and outputs, so output 0 carries the signal of synth
        // alone.
        synth = addChain(*context, FxChain::Kind::standardChain, "In0", "", "Out0", "", &context->catalogue);
        synth->Name = uniqueName("Synth");
        gain = synth->addPlugin("Test Gain", false, true);
        empty = addChain(*context, FxChain::Kind::standardChain, "In1", "", "Out1", "", &context->catalogue);
        empty->Name = uniqueName("Empty");
        // The loop runs from 1 to 5, and the point table shows positions on that scale: x 0 is 1,
        // x 0.5 is 1 + 0.5 * 4 = 3 and x 1 is 5. The downcast holds because an automation loop is
        // asked for.
        loop = static_cast<AutomationLoop*>(
            synth->track->addLoop("Auto", "auto", 1, 5, Loop::automationLoop, {.lockEngine = true}));
        // Drops whatever the setup logged, so a test finds only its own messages.
        messageLog().takeAll();
    }

    void cleanup()
    {
        // Message boxes recorded by one test must not show up in the next one's list.
        takeMessageBoxes();
        driver.reset();
        context.reset();
    }

    void theFormIsTheEditors()
    {
        const auto dialog = editor();
        QCOMPARE(dialog->windowTitle(), QString("Automation Curve"));
        QVERIFY(dialog->alwaysOnTop);
        QVERIFY(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        // The open editor is announced in two places, a global pointer and a flag in the context.
        // Both must be cleared again when it is destroyed.
        QCOMPARE(openAutomationDialog.load(), dialog.get());
        QVERIFY(context->automationCurveEditorOpen);
        const auto* model = tree(*dialog)->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Automation Target"));
        QCOMPARE(childTexts(model, {}), QStringList({"Global", "Tracks"}));
        QCOMPARE(childTexts(model, shownIndex(*dialog, {"Tracks"})), QStringList({synth->Name, empty->Name}));
        QCOMPARE(childTexts(model, shownIndex(*dialog, {"Tracks", synth->Name})), QStringList({"Volume", "Pan", "Plugins"}));
    }

    void theEditorGoneTheLoopsPlayAgain()
    {
        // The temporary pointer destroys the editor at once, so this checks destruction and not a
        // click on OK or Cancel.
        editor().reset();
        QCOMPARE(openAutomationDialog.load(), nullptr);
        QVERIFY(!context->automationCurveEditorOpen);
    }

    void aNewCurveTakesTheNextFreeName_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        // The number starts at the count of curves plus one and moves on while the name is taken:
        // two curves give 3, and if one of them is already named "Curve 3" the result is 4.
        QTest::newRow("none") << QStringList() << "Curve 1";
        QTest::newRow("two") << QStringList({"A", "B"}) << "Curve 3";
        QTest::newRow("two, one named Curve 3") << QStringList({"A", "Curve 3"}) << "Curve 4";
    }

    void aNewCurveTakesTheNextFreeName()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        // The curves must exist before the editor opens, since the proposed name is worked out
        // from the loop's curves.
        for (const QString& name : names)
            addCurve(name, chainVolume(), 0.5, 0.5);
        const auto dialog = editor();
        QCOMPARE(field<QComboBox>(*dialog, "comboBoxCurveList")->currentText(), expected);
        // Nothing can be applied or added until a target is chosen, and the label tells why.
        for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Apply})
            QVERIFY(!button(*dialog, which)->isEnabled());
        QVERIFY(!field<QPushButton>(*dialog, "pushAddCurve")->isEnabled());
        QCOMPARE(field<QLabel>(*dialog, "labelErrorMessage")->text(), QString("Please select a valid parameter"));
        chooseTarget(*dialog, {"Global", "Volume"});
        QVERIFY(button(*dialog, QDialogButtonBox::Apply)->isEnabled());
        QCOMPARE(field<QLabel>(*dialog, "labelErrorMessage")->text(), QString());
    }

    // A new curve starts with its two end points at the target's value.
    void applyingANewCurveMakesTwoEndPoints()
    {
        const auto dialog = editor();
        chooseTarget(*dialog, pluginPath(synth->Name, "Test Gain") << "Gain");
        button(*dialog, QDialogButtonBox::Apply)->click();
        // The new curve is found under the name the editor proposed: the loop was empty, so it is
        // "Curve 1".
        AutomationCurve* curve = loop->findCurve("Curve 1");
        QVERIFY(curve);
        QCOMPARE(dialog->current(), curve);
        QCOMPARE(curve->target.type, int(AutomationTarget::pluginParameter));
        QCOMPARE(curve->target.pluginId, gain->ID);
        QCOMPARE(curve->target.pluginParamId, 0);
        // The end points must start at the parameter's present value, so that binding a curve does
        // not make the sound jump.
        const double value = gain->getParamNormalized(0);
        QCOMPARE(curve->points().size(), size_t(2));
        QCOMPARE(curve->points()[0].x, 0.0);
        QCOMPARE(curve->points()[0].y, value);
        QCOMPARE(curve->points()[1].x, 1.0);
        QCOMPARE(curve->points()[1].y, value);
        QCOMPARE(table(*dialog)->rowCount(), 2);
        // The second end point, x 1, is shown as the loop's end.
        QCOMPARE(table(*dialog)->item(1, 0)->text(), QString("5"));
    }

    // While the editor exists the block plays no automation; once it is gone the curve it
    // bound moves the parameter in the rendered block.
    void theBoundCurveMovesTheParameterOnceTheEditorIsGone()
    {
        auto dialog = editor();
        chooseTarget(*dialog, pluginPath(synth->Name, "Test Gain") << "Gain");
        QTableWidget* points = table(*dialog);
        button(*dialog, QDialogButtonBox::Apply)->click();
        // UserRole holds the normalized value behind the displayed text. Setting it on both points
        // after Apply gives a flat curve at 0.25, which OK then writes.
        for (int row = 0; row < 2; ++row)
            points->item(row, 1)->setData(Qt::UserRole, 0.25);
        button(*dialog, QDialogButtonBox::Ok)->click();
        QVERIFY(dialog->result() == QDialog::Accepted);
        context->songInfo.running = true;
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        // The dialog is accepted but the object still exists, so the block must not follow the
        // curve yet.
        QVERIFY(driver->output(0)[0] != 0.25f);
        dialog.reset();
        driver->runBlock();
        // The input of 0.5 comes out as 0.25, so the gain at normalized 0.25 halves the signal.
        // Already the first frame after the editor is gone must show it.
        QCOMPARE(driver->output(0)[0], 0.25f);
    }

    void addAndRemovePoints()
    {
        AutomationCurve* curve = addCurve(uniqueName("Volume"), chainVolume(), 0.2, 0.6);
        const auto dialog = editor(curve);
        QTableWidget* points = table(*dialog);
        QCOMPARE(points->rowCount(), 2);
        // Neither this click nor the next one, made with the first row current, removes anything,
        // and the table keeps its two rows.
        field<QPushButton>(*dialog, "pushButtonRemovePoint")->click();
        points->setCurrentCell(0, 0);
        field<QPushButton>(*dialog, "pushButtonRemovePoint")->click();
        QCOMPARE(points->rowCount(), 2);
        // The new point goes halfway between the current row and the next one: position (1 + 5) /
        // 2 = 3, value (0.2 + 0.6) / 2 = 0.4.
        field<QPushButton>(*dialog, "pushButtonAdd")->click();
        QCOMPARE(points->rowCount(), 3);
        QCOMPARE(points->item(1, 0)->text(), QString("3.0000"));
        QCOMPARE(points->item(1, 1)->data(Qt::UserRole).toDouble(), 0.4);
        QCOMPARE(points->currentRow(), 1);
        // Every row may go; Apply gives the curve its end points back, at the baseline.
        points->selectAll();
        field<QPushButton>(*dialog, "pushButtonRemovePoint")->click();
        QCOMPARE(points->rowCount(), 0);
        QVERIFY(field<QWidget>(*dialog, "widgetPoints")->isHidden());
        dialog->selectTargetPath(tree(*dialog), {"Tracks", synth->Name, "Volume"});
        // Stands for an edit by the user before Apply is clicked. The table is empty at this
        // point, so cell (0, 0) has no item and the editor has to cope with that.
        Q_EMIT points->cellChanged(0, 0);
        button(*dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(curve->points().size(), size_t(2));
        QCOMPARE(curve->points()[0].y, curve->baselineValue());
        QCOMPARE(curve->points()[1].y, curve->baselineValue());
    }

    void twoPointsAtOnePlaceAreRefused()
    {
        AutomationCurve* curve = addCurve(uniqueName("Volume"), chainVolume(), 0.2, 0.6);
        const auto dialog = editor(curve);
        QTableWidget* points = table(*dialog);
        QVERIFY(button(*dialog, QDialogButtonBox::Ok)->isEnabled());
        // Moves the last point to x 0, onto the first. setData() emits cellChanged(), and the
        // editor checks the spacing again without a further click.
        points->item(1, 0)->setData(Qt::UserRole, 0.0);
        QCOMPARE(field<QLabel>(*dialog, "labelErrorMessage")->text(),
                 QString("Invalid point spacing: Some points are too close together or identical!"));
        QVERIFY(!button(*dialog, QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(!button(*dialog, QDialogButtonBox::Apply)->isEnabled());
    }

    void aBaselineAboveTheMaximumAsks_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<double>("maximumDb");
        QTest::addColumn<double>("baselineDb");
        // Maximum 0 dB and baseline 3 dB conflict. Raising the maximum ends with both at 3 dB,
        // lowering the baseline with both at 0 dB.
        QTest::newRow("raise") << "pushButtonRaiseMax" << 3.0 << 3.0;
        QTest::newRow("lower") << "pushButtonLowerBaseline" << 0.0 << 0.0;
    }

    void aBaselineAboveTheMaximumAsks()
    {
        QFETCH(QString, choice);
        QFETCH(double, maximumDb);
        QFETCH(double, baselineDb);
        AutomationCurve* curve = addCurve(uniqueName("Volume"), chainVolume(), 0.2, 0.6);
        const auto dialog = editor(curve);
        auto* maximum = field<MyDbSpinBox>(*dialog, "dbSpinBoxMaxValueForVolume");
        auto* baseline = field<MyDbSpinBox>(*dialog, "dbSpinBoxBaseline");
        QVERIFY(!maximum->isHidden());
        maximum->setValue(0.0);
        baseline->setValue(3.0);
        answerConflict(choice);
        button(*dialog, QDialogButtonBox::Apply)->click();
        // The maximum is stored as a gain and the baseline as a normalized value, so each is
        // converted to dB before comparing. The baseline goes through more arithmetic, hence its
        // tolerance.
        QCOMPARE(gainToDb(curve->maxForVolume()), maximumDb);
        QVERIFY2(std::fabs(curve->toPlainValue(curve->baselineValue()) - baselineDb) < 1e-3,
                 qPrintable(QString::number(curve->toPlainValue(curve->baselineValue()))));
    }

    // Refusing the conflict writes nothing, and OK then keeps the editor open.
    void aRefusedConflictKeepsTheEditorOpen()
    {
        AutomationCurve* curve = addCurve(uniqueName("Volume"), chainVolume(), 0.2, 0.6);
        const double maximumBefore = curve->maxForVolume();
        const auto dialog = editor(curve);
        // The editor has to be visible beforehand, or the check after OK would fail whatever OK
        // did.
        dialog->show();
        field<MyDbSpinBox>(*dialog, "dbSpinBoxMaxValueForVolume")->setValue(0.0);
        field<MyDbSpinBox>(*dialog, "dbSpinBoxBaseline")->setValue(3.0);
        answerConflict("pushButtonCancel");
        button(*dialog, QDialogButtonBox::Ok)->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(curve->maxForVolume(), maximumBefore);
    }

    void panAndPluginTargetsHaveNoMaximum()
    {
        AutomationTarget pan = chainVolume();
        // Only the general id differs from a volume target; the chain stays the same.
        pan.generalId = AutomationTarget::pan;
        const auto dialog = editor(addCurve(uniqueName("Pan"), pan, 0.5, 0.5));
        QVERIFY(field<MyDbSpinBox>(*dialog, "dbSpinBoxMaxValueForVolume")->isHidden());
        QVERIFY(!field<MyDbSpinBox>(*dialog, "dbSpinBoxBaseline")->isHidden());
        // Opened on an existing curve, the editor selects that curve's target in the tree by
        // itself.
        QCOMPARE(dialog->isValidTargetCurrent(tree(*dialog)), true);
        QCOMPARE(tree(*dialog)->currentIndex().data().toString(), QString("Pan"));
    }

    // Plug-ins and their parameters enter the tree when their branch opens: the search
    // finds only what was loaded.
    void theTreeLoadsLazilyAndSearchesWhatIsLoaded()
    {
        const auto dialog = editor();
        const QAbstractItemModel* model = tree(*dialog)->model();
        const QStringList plugins{"Tracks", synth->Name, "Plugins"};
        // A single placeholder stands for the plug-ins until the branch opens.
        QCOMPARE(childTexts(model, shownIndex(*dialog, plugins)), QStringList({"Loading..."}));
        field<QLineEdit>(*dialog, "lineEditSearch")->setText("mix");
        // No item loaded so far contains "mix", so even the Tracks branch is filtered out.
        QVERIFY(!shownIndex(*dialog, {"Tracks"}).isValid());
        field<QLineEdit>(*dialog, "lineEditSearch")->clear();
        // The search must be cleared first, since the filter hides the very branch to be opened.
        QVERIFY(dialog->expandPath(tree(*dialog), plugins));
        QCOMPARE(childTexts(model, shownIndex(*dialog, plugins)), QStringList({"Test Gain"}));
        QVERIFY(dialog->expandPath(tree(*dialog), pluginPath(synth->Name, "Test Gain")));
        QCOMPARE(childTexts(model, shownIndex(*dialog, pluginPath(synth->Name, "Test Gain"))),
                 QStringList({"Gain", "Mix"}));
        const QModelIndex mix = shownIndex(*dialog, pluginPath(synth->Name, "Test Gain") << "Mix");
        const QString tip = mix.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith("<b>Name:</b> Mix<br><b>Short Name:</b> "), qPrintable(tip));
        // The parameter is at its top: normalized 1.0000 is 2.00 in plain units. The text is
        // matched as one piece, so the order of the lines matters too.
        QVERIFY2(tip.contains("<br><b>ID:</b> 1 (Index: 1)<br><hr><b>Current Value:</b> 2.00 units<br><b>Normalized:</b> "
                              "1.0000<br><b>Plain:</b> 2.00<br><b>Default:</b> 1.0000"),
                 qPrintable(tip));
        field<QLineEdit>(*dialog, "lineEditSearch")->setText("mix");
        // Now that the parameter is loaded, the match keeps its parents visible as well, while
        // Global, without a match, disappears.
        QVERIFY(shownIndex(*dialog, pluginPath(synth->Name, "Test Gain") << "Mix").isValid());
        QVERIFY(!shownIndex(*dialog, {"Global"}).isValid());
        // A chain without plug-ins: the placeholder goes, the folder stays empty.
        field<QLineEdit>(*dialog, "lineEditSearch")->clear();
        QVERIFY(dialog->expandPath(tree(*dialog), {"Tracks", empty->Name, "Plugins"}));
        QCOMPARE(childTexts(model, shownIndex(*dialog, {"Tracks", empty->Name, "Plugins"})), QStringList());
    }

    // Titles that differ in case, repeat, or read as a number: the listed parameter binds
    // itself, by the id it was listed with.
    void aChosenParameterBindsItself_data()
    {
        // The ids are chosen to expose wrong lookups. A search that ignores case would confuse the
        // first two, and one that reads "7" as an id would bind parameter 7, titled Seven, instead
        // of parameter 3.
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("id");
        QTest::newRow("first of a title") << "Level" << 0;
        QTest::newRow("the same title in other case") << "level" << 1;
        QTest::newRow("a number as title") << "7" << 3;
        QTest::newRow("the number's id") << "Seven" << 7;
    }

    void aChosenParameterBindsItself()
    {
        QFETCH(QString, title);
        QFETCH(int, id);
        PluginFx* twins = synth->addPlugin("Test Twins", false, true);
        QVERIFY(twins->editController);
        const auto dialog = editor();
        dialog->expandPath(tree(*dialog), {"Tracks", synth->Name, "Plugins"});
        dialog->expandPath(tree(*dialog), pluginPath(synth->Name, "Test Twins"));
        // Makes sure all four titles are listed as they are, before one of them is chosen.
        QCOMPARE(childTexts(tree(*dialog)->model(), shownIndex(*dialog, pluginPath(synth->Name, "Test Twins"))),
                 QStringList({"Level", "level", "7", "Seven"}));
        chooseTarget(*dialog, pluginPath(synth->Name, "Test Twins") << title);
        button(*dialog, QDialogButtonBox::Apply)->click();
        AutomationCurve* curve = loop->findCurve("Curve 1");
        QVERIFY(curve);
        QCOMPARE(curve->target.pluginId, twins->ID);
        QCOMPARE(curve->target.pluginParamId, id);
        // The starting value must come from the same parameter as the id, not from one with a
        // similar title.
        QCOMPARE(curve->points()[0].y, twins->getParamNormalized(VST3::ParamID(id)));
    }

    void aThirdPartyPlugInListsItsParameters()
    {
        const QString bundle = QStringLiteral(CADENZIO_THIRD_PARTY_PLUGINS "/again.vst3");
        // A bundle is a directory here, so a missing one, or a single file of that name, skips the
        // test instead of failing it.
        if (!QFileInfo(bundle).isDir())
            QSKIP("No third-party plug-ins beside the project");
        addRecord(context->catalogue, "AGain VST3", true, bundle, {}, {"Fx"});
        // Added to the chain that is otherwise empty, so it is the only entry in that chain's
        // Plugins branch.
        PluginFx* again = empty->addPlugin("AGain VST3", false, true);
        QVERIFY(again->editController);
        const auto dialog = editor();
        dialog->expandPath(tree(*dialog), {"Tracks", empty->Name, "Plugins"});
        dialog->expandPath(tree(*dialog), pluginPath(empty->Name, "AGain VST3"));
        const QStringList titles =
            childTexts(tree(*dialog)->model(), shownIndex(*dialog, pluginPath(empty->Name, "AGain VST3")));
        QVERIFY2(titles.contains("Gain"), qPrintable(titles.join(',')));
        chooseTarget(*dialog, pluginPath(empty->Name, "AGain VST3") << "Gain");
        button(*dialog, QDialogButtonBox::Apply)->click();
        QVERIFY(loop->findCurve("Curve 1"));
        QCOMPARE(loop->findCurve("Curve 1")->target.pluginParamId, 0);
    }

    // Cancel after another curve was chosen restores that curve, never with the data of
    // the curve the editor opened on.
    void cancelRestoresOnlyTheCurveItSaved()
    {
        AutomationCurve* first = addCurve("First", chainVolume(), 0.2, 0.2);
        AutomationCurve* second = addCurve("Second", chainVolume(), 0.7, 0.7);
        const auto dialog = editor(first);
        auto* list = field<QComboBox>(*dialog, "comboBoxCurveList");
        list->setCurrentText("Second");
        // Changing the text from code does not emit textActivated(), which stands for a choice by
        // the user, so the signal is sent by hand.
        Q_EMIT list->textActivated("Second");
        QCOMPARE(dialog->current(), second);
        // Adds a third point directly to the curve, after the editor has switched to it. Cancel
        // must take it away again: two points are left, with the old values.
        second->setPoint(0.5, 0.9);
        button(*dialog, QDialogButtonBox::Cancel)->click();
        QCOMPARE(second->name(), QString("Second"));
        QCOMPARE(second->points().size(), size_t(2));
        // Restoring the copy of the curve the editor opened on would give 0.2 here and the name
        // First.
        QCOMPARE(second->points()[0].y, 0.7);
        QCOMPARE(first->name(), QString("First"));
        QCOMPARE(first->points()[0].y, 0.2);
    }

    // Apply on a loop of four curves of 20 000 points each: the undo copy of the loop and
    // the table's points are made aside, so no hold of the engine lock is long; the curve
    // keeps every point of the table.
    void applyingLongCurvesHoldsTheLockBriefly()
    {
        constexpr int pointCount = 20000;
        std::vector<AutomationCurve*> curves;
        for (int c = 0; c < 4; ++c) {
            AutomationCurve* curve = loop->addCurve(uniqueName("Long") + QString::number(c), chainVolume());
            QVERIFY(curve);
            curve->setBaselineValue(0.5);
            // Dividing by pointCount - 1 puts the first point exactly at 0 and the last exactly at
            // 1, so both end points already exist and Apply has none to add.
            for (int i = 0; i < pointCount; ++i)
                curve->setPoint(double(i) / (pointCount - 1), double(i % 100) / 100.0);
            curves.push_back(curve);
        }
        const auto dialog = editor(curves[0]);
        QCOMPARE(table(*dialog)->rowCount(), pointCount);
        dialog->selectTargetPath(tree(*dialog), {"Tracks", synth->Name, "Volume"});
        // Created right before the click, so the slow construction of the curves and the editor
        // stays out of the measurement.
        const LockHoldProbe probe(engineMutex);
        button(*dialog, QDialogButtonBox::Apply)->click();
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        QCOMPARE(curves[0]->points().size(), size_t(pointCount));
        // Point 10000 has the value 10000 % 100 = 0. Together with the count this shows that the
        // points were neither thinned out nor shifted.
        QCOMPARE(curves[0]->points()[pointCount / 2].y, double((pointCount / 2) % 100) / 100.0);
        // Apply leaves one entry on the undo list, whatever the number of curves in the loop.
        QCOMPARE(loop->song->undoList.size(), 1);
    }

    // A rename to another curve's name is refused: Apply finds curves by name.
    void aRenameToAnotherCurvesNameIsRefused()
    {
        AutomationCurve* first = addCurve("First", chainVolume(), 0.2, 0.2);
        addCurve("Second", chainVolume(), 0.7, 0.7);
        const auto dialog = editor(first);
        // The rename button opens a modal input dialog and returns only when it closes, so the
        // timer that fills it in has to run before the click.
        auto* timer = new QTimer(dialog.get());
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!input)
                return;
            input->setTextValue("Second");
            input->accept();
            timer->stop();
        });
        timer->start(10);
        field<QPushButton>(*dialog, "pushButtonRename")->click();
        QCOMPARE(first->name(), QString("First"));
        QCOMPARE(takeMessageBoxes(), QStringList({"Another curve of this loop is named Second. Choose another name"}));
    }

    // A target out of reach is told once engineMutex is free again.
    void anUnreachableTargetIsToldWithoutTheEngineLock()
    {
        AutomationCurve* curve = addCurve(uniqueName("Volume"), chainVolume(), 0.2, 0.6);
        const auto dialog = editor(curve);
        // The plug-in's parameters must be loaded while its id still matches; afterwards the tree
        // keeps showing a target that the song no longer has.
        dialog->expandPath(tree(*dialog), {"Tracks", synth->Name, "Plugins"});
        dialog->expandPath(tree(*dialog), pluginPath(synth->Name, "Test Gain"));
        dialog->selectTargetPath(tree(*dialog), pluginPath(synth->Name, "Test Gain") << "Mix");
        // Reports an edit, since a target selected from code sends no signal of a click.
        Q_EMIT table(*dialog)->cellChanged(0, 0);
        // The plug-in leaves the chain behind the editor's back.
        {
            // The id is changed under the engine lock, as the engine may read the graph. The
            // braces release the lock before Apply, which takes it itself.
            const QMutexLocker locker(&engineMutex);
            gain->ID = "gone";
        }
        // Starts as true, so the test also fails if the message box never appears.
        bool lockHeld = true;
        QString title;
        auto* timer = new QTimer(dialog.get());
        // The local variables are captured by reference. They outlive the calls, because the box
        // is handled while click() below is still running.
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The engine's thread must be able to take the lock while the box waits.
            std::thread engine([&lockHeld] {
                lockHeld = !engineMutex.tryLock();
                if (!lockHeld)
                    engineMutex.unlock();
            });
            // Joining first makes the thread's result readable here and ends the thread before the
            // box closes.
            engine.join();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            timer->stop();
        });
        timer->start(10);
        button(*dialog, QDialogButtonBox::Apply)->click();
        QCOMPARE(title, QString("Curve creation failed"));
        QVERIFY(!lockHeld);
        // The failed Apply must leave the curve on its old target, the chain's volume.
        QCOMPARE(curve->target, chainVolume());
    }

    // The dB field: "-inf" typed or fixed up, and the steps between -144 dB and minus
    // infinity.
    void theDbFieldReachesMinusInfinity()
    {
        MyDbSpinBox box;
        box.setRange(-std::numeric_limits<double>::infinity(), 6.0);
        box.setDecimals(5);
        int position = 0;
        // Nothing typed yet, or only a minus sign, can still become a number. validate() takes its
        // text by reference, so the loop works on copies.
        for (QString text : {"-", ""}) {
            QCOMPARE(box.validate(text, position), QValidator::Intermediate);
        }
        // Any beginning of the word is accepted, with or without the sign and in either case, so
        // that typing "-inf" is not blocked halfway.
        for (QString text : {"i", "-in", "-inf", "INF"}) {
            QCOMPARE(box.validate(text, position), QValidator::Acceptable);
        }
        QString typed = "-Inx";
        // A text that starts like the word but goes wrong is completed to "-inf".
        box.fixup(typed);
        QCOMPARE(typed, QString("-inf"));
        QVERIFY(std::isinf(box.valueFromText("inf")));
        // -144 dB is the last finite step when the range reaches down to minus infinity. One step
        // down jumps there, and one step up returns to exactly -144, where plain addition would
        // stay at infinity.
        box.setValue(-144.0);
        box.stepBy(-1);
        QVERIFY(std::isinf(box.value()) && box.value() < 0);
        QCOMPARE(box.text(), QString("-inf"));
        box.stepBy(1);
        QCOMPARE(box.value(), -144.0);
        MyDbSpinBox narrow;
        // With a finite lower limit there is no such jump: the value stops at -100, and a step up
        // is the ordinary 1 dB.
        narrow.setRange(-100.0, 1000.0);
        narrow.setValue(-100.0);
        narrow.stepBy(-1);
        QCOMPARE(narrow.value(), -100.0);
        narrow.stepBy(1);
        QCOMPARE(narrow.value(), -99.0);
    }
};

CADENZIO_TEST_MAIN(TestDialogAutomationCurve)
#include "tst_dialogautomationcurve.moc"
