#pragma once

#include "app/myqdialog.h"
#include "dialogs/editedobject.h"
#include "model/automationcurve.h"

#include <QColor>
#include <QModelIndex>
#include <QString>

#include <atomic>

class AutomationLoop;
class AutomationPointDelegate;
class EngineContext;
class MyDbSpinBox;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTableWidget;
class QTreeView;

// What the target tree's selection names: the curve, the chain, the plug-in instance and
// the parameter (its title, and for a plug-in parameter the id it was listed with).
struct SelectedAutomationTarget {
    QString curveName;
    QString trackName;
    QString pluginKey;
    QString parameterName;
    int64_t parameterId = -1; // a plug-in parameter's id; -1 for volumes and pans
};

// Edits the automation curves of one automation loop: which curve, what it drives (the
// target tree, whose plug-ins and parameters load when their branch is first opened), its
// points, name, colour, baseline and, for volumes, its maximum. Apply or OK write into the
// loop; Cancel restores the curve being edited. While one exists the engine plays no
// automation. The editor keeps the loop's identity and the curve's id, never their
// addresses, and finds both again at each use: once the loop is deleted (a command, a
// script, an undo), Apply and OK tell so and change nothing. Run modally by the looper
// view. GUI thread.
class DialogAutomationCurve : public MyQDialog {
    Q_OBJECT

public:
    // curve null: a new curve of the loop, named "Curve N".
    DialogAutomationCurve(AutomationLoop* loop, AutomationCurve* curve, QWidget* parent);
    ~DialogAutomationCurve() override;

    // The curve being edited, while it and its loop are there; null for a new curve.
    AutomationCurve* current() const { return currentCurve(); }

    // The target tree's operations (also used by the tests through the tree view).
    static QModelIndex findItemByPath(const QStandardItemModel* model, const QStringList& path,
                                      const QModelIndex& parent = {});
    bool expandPath(QTreeView* view, const QStringList& path);
    void selectTargetPath(QTreeView* view, const QStringList& path);
    bool isValidTargetCurrent(const QTreeView* view) const;

private Q_SLOTS:
    bool processApply();
    void on_treeView_expanded(const QModelIndex& index);
    void on_treeView_clicked(const QModelIndex& index);
    void on_pushButtonColor_clicked();
    void on_pushButtonRemovePoint_clicked();
    void on_pushButtonAdd_clicked();
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_tableWidgetPoints_cellChanged(int row, int column);
    void on_comboBoxCurveList_textActivated(const QString& text);
    void on_pushButtonRename_clicked();
    void on_pushAddCurve_clicked();
    void on_pushButtonSetBaselineToCurrent_clicked();

private:
    // The edited loop and the curve being edited while they are still there, else null
    // (silently: Apply tells). Each use looks them up again.
    AutomationLoop* liveLoop() const;
    AutomationCurve* currentCurve() const;
    // The loop for Apply; null, and told, once it is gone.
    AutomationLoop* findLoopForApply() const;
    void setCurrentCurve(const AutomationCurve* curve);
    void buildForm();
    void refresh();
    bool validateForm();
    bool hasDistinctPointPositions() const;
    void fillPointsTable();
    void showCurrentValue(const AutomationTarget& target);
    void showBaselineControls(const AutomationTarget& target);
    void updateColorSwatch();
    // The tree.
    void buildTargetTree();
    void loadLazyChildren(QStandardItem* item);
    void loadPluginParameters(QStandardItem* item);
    bool readSelectedTarget(SelectedAutomationTarget& selected);
    // The target the selection names; false when it cannot be reached.
    bool resolveSelectedTarget(const SelectedAutomationTarget& selected, AutomationTarget& target) const;
    QStringList pathOfTarget(const AutomationTarget& target);
    void applyFormToCurve(AutomationCurve& curve, bool replacePoints);
    // The points of the table, read into the curve (a copy nobody else reads).
    void writePointsIntoCurve(AutomationCurve& curve, bool replace);
    void appendPointRow(double x, double y, const QString& barText, const QString& plainText);
    bool nameUsedByAnotherCurve(const QString& name) const;

    EditedAutomationLoop edited;
    EngineContext* context; // the program around the loop; null without one
    QString currentCurveId; // empty while a new curve is being made
    AutomationCurve savedCurve;
    QString pendingName;
    QColor curveColor;
    AutomationPointDelegate* pointDelegate = nullptr;
    QStandardItemModel* targetModel = nullptr;
    QSortFilterProxyModel* targetProxy = nullptr;

    // The form.
    QComboBox* comboBoxCurveList = nullptr;
    QPushButton* pushAddCurve = nullptr;
    QPushButton* pushButtonColor = nullptr;
    QLineEdit* lineEditSearch = nullptr;
    QTreeView* treeView = nullptr;
    QWidget* widgetPoints = nullptr;
    QTableWidget* tableWidgetPoints = nullptr;
    QLabel* labelMaximumdB = nullptr;
    MyDbSpinBox* dbSpinBoxMaxValueForVolume = nullptr;
    QLabel* labelBaseline = nullptr;
    MyDbSpinBox* dbSpinBoxBaseline = nullptr;
    QPushButton* pushButtonSetBaselineToCurrent = nullptr;
    QLabel* labelCurrent = nullptr;
    QLabel* labelParamString = nullptr;
    QLabel* labelErrorMessage = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* applyButton = nullptr;
};

// The curve editor that is open, null when none. Written on the GUI thread; read by
// others without a lock.
extern std::atomic<DialogAutomationCurve*> openAutomationDialog;

// Asked when a volume curve's baseline lies above its maximum: raise the maximum (choice
// 1), lower the baseline (choice 2) or cancel (choice 0, rejected).
class DialogVolumeConflict : public MyQDialog {
    Q_OBJECT

public:
    DialogVolumeConflict(double baselineDb, double maximumDb, QWidget* parent);

    int choice = 0;
};
