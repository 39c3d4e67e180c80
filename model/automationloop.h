#pragma once

#include "model/automationtarget.h"
#include "model/loop.h"

#include <QString>

#include <utility>
#include <vector>

class AutomationCurve;
struct AutomationPoint;

// One target's value for a block: the curve's target, its state in the target table
// (one per target, so the state tells targets apart) and the value.
struct AutomationValue {
    const AutomationTarget* target = nullptr;
    AutomationTargetState* state = nullptr;
    double value = 0.0;
};

// The value of each target for one block, filled by the automation loops and then applied
// by the engine. Its room is made when it is built, so that filling it never allocates:
// a target beyond the room is left out and counted in dropped.
class AutomationValues {
public:
    explicit AutomationValues(size_t capacity = 512) { entries.reserve(capacity); }

    void clear() { entries.clear(); }
    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    const AutomationValue& operator[](size_t index) const { return entries[index]; }
    std::vector<AutomationValue>::const_iterator begin() const { return entries.begin(); }
    std::vector<AutomationValue>::const_iterator end() const { return entries.end(); }

    // The entry of the target, or null.
    AutomationValue* find(const AutomationTarget& target, const AutomationTargetState* state);
    // A new entry; false when there is no room left.
    bool add(const AutomationTarget& target, AutomationTargetState* state, double value);

    uint32_t dropped = 0; // targets left out since the last clear

private:
    std::vector<AutomationValue> entries;
};

// What the user chose for an end point of a curve that a cut or delete would remove.
enum class EndPointChoice { keepCurrentValue, useBaselineValue };

// The question asked about one end point (first or last) that cannot be removed; with
// sameAsBaseline only an information is given and the answer does not matter. GUI
// thread, never while engineMutex is held. Replaceable (tests answer without a box).
using EndPointQuestion = EndPointChoice (*)(bool first, const QString& currentValue, const QString& baselineValue,
                                            bool sameAsBaseline);

// A loop that holds automation curves (type 6). Curve lists and points change under
// engineMutex; the audio block reads them under it.
class AutomationLoop : public Loop {
public:
    AutomationLoop(Song* song, Track* track);
    // Deletes the curves under engineMutex.
    ~AutomationLoop() override;

    // The loop copy of Loop, and the curves of an automation source (same names, targets,
    // colours and points; the curve ids too unless options.newId). With options.lock the
    // curves are built aside and exchanged in one short hold; without, all of it runs
    // under engineMutex.
    void copyFrom(const Loop* source, LoopCopyOptions options) override;

    // Reads the curves of the loop's data file (its id with ".xml" in subfolder of the
    // folder of documentPath) whatever the lock bits; a curve whose name the loop has
    // already is skipped. A missing file changes nothing; so does a damaged one, which is
    // logged. Numbers are clamped into the curve's range. GUI thread.
    void loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions options) override;

    // A new curve of that name, or null when the loop has one.
    AutomationCurve* addCurve(const QString& name, const AutomationTarget& target);
    AutomationCurve* findCurve(const QString& name) const;
    // The curve of that id (which outlives renames), or null.
    AutomationCurve* findCurveById(const QString& curveId) const;
    bool removeCurve(const QString& name);
    void setCaptureMode(bool on);
    // Whether the curves drive their targets (the looper view's "Disable loop").
    void setActive(bool on);
    // Audio thread, under engineMutex: the value of every curve at the play head into
    // values; outside the loop a target's baseline, only where no loop gave it a value and
    // it has a baseline. The curve that the looper view edits with its target held is
    // left to the view.
    void applyCurvesAt(AutomationValues& values, const QString& viewEditedCurveId) const;
    // Applies each curve's baseline to its target where the last value differs.
    void applyBaselines();
    // The curve with a segment nearest to (x, y) in scaled coordinates, within 1.
    AutomationCurve* curveNearPoint(double x, double y, double xScale, double yScale) const;
    // After a cut or delete: removes the marked points except the end points, about which
    // the user is asked first (before engineMutex is taken).
    void trimCurvesForCut(AutomationCurve* curve);
    // Exchanges the curves with other under engineMutex (undo of curve edits).
    void swapCurves(AutomationLoop* other);
    // Rebuilds every curve from the source's curve of the same index, repeating it with the
    // source's period across this loop's span (cut and resize).
    void stretchCurvesFrom(const AutomationLoop* source);
    // Squeezes or stretches every curve by factor, anchored at the start or the end.
    void scaleCurves(double factor, bool fromEnd);

    // The question of trimCurvesForCut: the main window installs its message box; while
    // none is installed the point keeps its value.
    static EndPointQuestion endPointQuestion;

    std::vector<AutomationCurve*> curves; // owned
    bool captureMode = false;
    bool active = true; // the loop's curves drive their targets

protected:
    // The curves as an "AutomationData" document, written through a temporary file.
    bool writeDataFiles(const QString& basePath, bool addToTempoFiles) override;

private:
    // Asks about a marked end point and returns the value it keeps (its own or the baseline).
    static double confirmEndPointRemoval(const AutomationCurve* curve, const AutomationPoint& point, bool first,
                                         double baseline);
    void replaceCurvesFrom(const AutomationLoop* source, bool newId);
    void deleteCurves();
};
