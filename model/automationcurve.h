#pragma once

#include "model/automationtarget.h"

#include <QColor>
#include <QString>

#include <vector>

class AutomationLoop;

// How AutomationCurve::setPoint places a point.
struct CurvePointOptions {
    bool dragging = false; // the points between the last x set and this one are removed
    bool clamp = false;    // x and y are limited to [0, 1]
};

// One point of a curve: x across the owner's span (0..1), y the normalized value.
struct AutomationPoint {
    double x = 0.0;
    double y = 0.0;
    bool removeMark = false; // set by the looper view when a cut or delete would remove it
};

// One automation curve of an AutomationLoop: a polyline of points sorted by x that drives
// one target. Points change under engineMutex; the audio block reads them under it.
class AutomationCurve {
public:
    // Empty id and name, no owner, target none.
    AutomationCurve();
    // A curve with a new id and the palette's curve colour; the target enters the table.
    AutomationCurve(const QString& name, const AutomationTarget& target, AutomationLoop* owner);

    // Sets (or replaces, within 1e-6) the point at x.
    void setPoint(double x, double y, CurvePointOptions options = {});
    bool removePoint(int index);
    void clearPoints();
    // The value at x: linear between points, the end values beyond them, 0 when empty.
    double valueAt(double x) const;
    // The point nearest to (x, y) in scaled distance: its index (-1 when empty) and the
    // distance through distance.
    int nearestPoint(double x, double y, double xScale, double yScale, double* distance) const;
    double toRelativePosition(double bar) const;
    double toBarPosition(double x) const;

    // The target's shared state (the setters change nothing for an absent target). Through
    // targetState, without the table's lock: the audio thread reads them too.
    double baselineValue() const;
    void setBaselineValue(double value);
    void setLastValue(double value);
    double maxForVolume() const;
    void setMaxForVolume(double value);
    bool isTargetHeld() const;
    void setTargetHeld(bool held);
    void setTarget(const AutomationTarget& target);
    double toNormalizedValue(double plain) const { return target.toNormalizedValue(plain); }
    double toPlainValue(double normalized) const { return target.toPlainValue(normalized); }
    QString valueText(double normalized) const { return automationValueText(target, normalized); }

    const QString& name() const { return curveName; }
    void setName(const QString& name);
    const std::vector<AutomationPoint>& points() const { return curvePoints; }
    // The points to edit in place; the editor counts its edit with noteChange afterwards.
    std::vector<AutomationPoint>& points() { return curvePoints; }
    // Counts a change of the points, the name or the colour in the owner's content count
    // (Loop::noteContentChange), so that the looper view draws the curve again.
    void noteChange();

    QString curveId;
    QString curveName;
    std::vector<AutomationPoint> curvePoints;
    QColor curveColor;
    AutomationLoop* owner = nullptr;
    AutomationTarget target;
    AutomationTargetState* targetState = nullptr; // the target's entry in the table; null for none
    double lastX = -1.0;                          // x of the last point set, for dragging
    bool lastXValid = true;
};
