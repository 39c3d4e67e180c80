/*
 * Checks automation from single targets up to loops of curves that drive volumes, pans and plug-in
 * parameters. A curve keeps points whose x runs from 0 to 1 over its loop and whose y is a
 * normalized value; applyCurvesAt collects the values due at the song position, and applyBaselines
 * sets the resting values. Baselines and last values live in AutomationTargetTable, shared by all
 * curves on the same target, so slots that depend on them choose targets of their own. Trimming
 * asks a replaceable question about end points, which init points at EndPointAnswers.
 */
#include "app/messagelog.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <thread>

namespace {

// Leaves the chain and plug-in ids at their defaults, which is enough for conversions and texts,
// as these go by type and generalId.
AutomationTarget targetOf(int type, int generalId)
{
    AutomationTarget target;
    target.type = type;
    target.generalId = generalId;
    return target;
}

AutomationTarget mainVolume()
{
    return targetOf(AutomationTarget::global, AutomationTarget::volume);
}

// Only the parameter id varies: equal ids give equal targets, which share one table entry, and
// different ids stay apart.
AutomationTarget pluginParameter(int id)
{
    AutomationTarget target;
    target.type = AutomationTarget::pluginParameter;
    target.trackId = "Keys";
    target.pluginId = "Reverb";
    target.pluginParamId = id;
    return target;
}

AutomationLoop* addAutomationLoop(Track* track, const QString& name, double start, double end)
{
    // The static_cast is not checked at run time and holds only because Loop::automationLoop is
    // the kind asked for; change the two together.
    return static_cast<AutomationLoop*>(
        track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, Loop::automationLoop, addedByTheView));
}

// Keeps the stored order, so comparing with a list also checks that the points are sorted by x.
QList<double> xs(const AutomationCurve* curve)
{
    QList<double> values;
    for (const AutomationPoint& point : curve->points())
        values.append(point.x);
    return values;
}

// Answers the end-point question without a box and notes whether engineMutex was free.
struct EndPointAnswers {
    // The answering function is static and has no object, so its state is static too. init resets
    // the counters but not the answer, which each trimming slot sets for itself.
    static inline EndPointChoice answer = EndPointChoice::keepCurrentValue;
    static inline int asked = 0;
    static inline bool engineWasFree = true;
    static inline QString lastCurrentValue;

    static EndPointChoice respond(bool, const QString& currentValue, const QString&, bool sameAsBaseline)
    {
        ++asked;
        lastCurrentValue = currentValue;
        bool free = false;
        // Another thread has to try the lock: if the mutex were recursive, a try from the asking
        // thread would succeed despite its own hold. The probe unlocks at once, as trimming needs
        // the lock next, and join ends it before the result is read.
        std::thread probe([&] {
            free = engineMutex.tryLock();
            if (free)
                engineMutex.unlock();
        });
        probe.join();
        // Once false it stays false until init, so one question asked under the lock is enough to
        // fail the test.
        engineWasFree = engineWasFree && free;
        // Where the value equals the baseline both choices give the same result, so the answer set
        // by the test is not used.
        return sameAsBaseline ? EndPointChoice::keepCurrentValue : answer;
    }
};

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // This hook belongs to the class, not to one loop, so it covers every loop the slots
        // create. Setting it together with the counters before each slot makes the number of
        // questions that of one slot alone.
        AutomationLoop::endPointQuestion = &EndPointAnswers::respond;
        EndPointAnswers::asked = 0;
        EndPointAnswers::engineWasFree = true;
    }

    void targetsAndTheirTable()
    {
        const AutomationTarget a = pluginParameter(11);
        AutomationTarget b = pluginParameter(11);
        QVERIFY(a == b);
        QCOMPARE(hashAutomationTarget(a), hashAutomationTarget(b));
        b.pluginParamId = 12;
        QVERIFY(!(a == b));
        // Hashes of unequal targets may collide in general; this pair must not, which shows that
        // the parameter id enters the hash.
        QVERIFY(hashAutomationTarget(a) != hashAutomationTarget(b));
        // A target is unknown to the table until a curve uses it. Asking does not add it, a
        // baseline of -1.0 means none, and setting one on an unknown target has no effect.
        QVERIFY(!AutomationTargetTable::contains(b));
        QCOMPARE(AutomationTargetTable::baseline(b), -1.0);
        AutomationTargetTable::setBaseline(b, 0.5);
        QCOMPARE(AutomationTargetTable::baseline(b), -1.0);
        QCOMPARE(AutomationTargetTable::maximumGain(b), AutomationTargetState::defaultMaximumGain);
        const AutomationCurve curve("Mix", b, nullptr);
        QVERIFY(AutomationTargetTable::contains(b));
        // The new entry starts without a baseline: the 0.5 set before the curve existed was not
        // kept for later.
        QCOMPARE(curve.baselineValue(), -1.0);
        AutomationTargetTable::setBaseline(b, 0.5);
        QCOMPARE(curve.baselineValue(), 0.5);
        QVERIFY(!curve.isTargetHeld());
        QVERIFY(!curve.curveId.isEmpty());
    }

    void curveDefaults()
    {
        const AutomationCurve curve;
        // Only a curve built with a name and a target gets an id.
        QVERIFY(curve.curveId.isEmpty());
        QCOMPARE(curve.target.type, 0);
        QCOMPARE(curve.target.generalId, -1);
        QCOMPARE(curve.lastX, -1.0);
        // A curve without points gives 0.0 everywhere, so callers that must tell it from a real
        // zero have to look at the points.
        QCOMPARE(curve.valueAt(0.5), 0.0);
    }

    void setPointReplacesAPointWithinAMillionth()
    {
        AutomationCurve curve("c", pluginParameter(1), nullptr);
        curve.setPoint(0.5000005, 0.9);
        // The two positions are 0.0000005 apart, below the tolerance, so the later value takes
        // over and no second point appears.
        curve.setPoint(0.5, 0.2);
        QCOMPARE(curve.points().size(), size_t(1));
        QCOMPARE(curve.points()[0].y, 0.2);
        // The tolerance works on both sides: a position slightly before the stored point replaces
        // it as well.
        curve.setPoint(0.4999995, 0.3);
        QCOMPARE(curve.points().size(), size_t(1));
        QCOMPARE(curve.points()[0].y, 0.3);
        // With clamp, x goes from 1.5 to 1.0 and y from -2.0 to 0.0. lastX takes the clamped x, so
        // a drag goes on from inside the range.
        curve.setPoint(1.5, -2.0, {.clamp = true});
        QCOMPARE(curve.points().back().x, 1.0);
        QCOMPARE(curve.points().back().y, 0.0);
        QCOMPARE(curve.lastX, 1.0);
    }

    void draggingSweepsAwayThePointsPassed()
    {
        AutomationCurve curve("c", pluginParameter(1), nullptr);
        for (double x : {0.1, 0.2, 0.3, 0.5, 0.7})
            curve.setPoint(x, 0.5);
        // This replaces the point at 0.2 and makes it the start of the drag through lastX. Moving
        // on to 0.6 then removes 0.3 and 0.5, which lie between, but neither 0.2 itself nor 0.7
        // beyond.
        curve.setPoint(0.2, 0.4);
        curve.setPoint(0.6, 0.8, {.dragging = true});
        QCOMPARE(xs(&curve), (QList<double>{0.1, 0.2, 0.6, 0.7}));
        // The very first drag of a curve starts at -1: everything before it goes.
        AutomationCurve fresh("d", pluginParameter(1), nullptr);
        fresh.setPoint(0.1, 0.5);
        // Setting the point moved lastX to 0.1, so it is put back by hand; otherwise 0.1 would be
        // the start of the drag and would stay.
        fresh.lastX = -1.0;
        fresh.setPoint(0.3, 0.5, {.dragging = true});
        QCOMPARE(xs(&fresh), (QList<double>{0.3}));
    }

    void valueAt_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("value");
        // Outside the points the value of the nearest end holds; the slope is not carried on.
        QTest::newRow("before the first point") << 0.05 << 0.2;
        // A straight line between neighbours: 0.2 + (0.8 - 0.2) * (0.3 - 0.1) / (0.5 - 0.1) = 0.5.
        QTest::newRow("halfway") << 0.3 << 0.5;
        QTest::newRow("on a point") << 0.5 << 0.8;
        QTest::newRow("after the last point") << 0.95 << 0.4;
    }
    void valueAt()
    {
        QFETCH(double, x);
        QFETCH(double, value);
        AutomationCurve curve("c", pluginParameter(1), nullptr);
        curve.setPoint(0.1, 0.2);
        curve.setPoint(0.5, 0.8);
        curve.setPoint(0.9, 0.4);
        QVERIFY(std::fabs(curve.valueAt(x) - value) < 1e-12);
    }

    void nearestPoint()
    {
        AutomationCurve curve("c", pluginParameter(1), nullptr);
        double distance = 0.0;
        // With no points the index is -1 and the distance infinite, so a caller that compares the
        // distance with a limit needs no special case.
        QCOMPARE(curve.nearestPoint(0.5, 0.5, 1.0, 1.0, &distance), -1);
        QVERIFY(std::isinf(distance));
        curve.setPoint(0.1, 0.1);
        curve.setPoint(0.6, 0.9);
        // Both points are 0.4 away in y, so x decides whatever the scales: 0.1 against 0.4 picks
        // point 1. From x = 0.3 it is 0.2 against 0.3, which picks point 0.
        QCOMPARE(curve.nearestPoint(0.5, 0.5, 1.0, 1.0, &distance), 1);
        QCOMPARE(curve.nearestPoint(0.5, 0.5, 1.0, 0.01, &distance), 1);
        QCOMPARE(curve.nearestPoint(0.3, 0.5, 100.0, 1.0, &distance), 0);
        QVERIFY(curve.removePoint(0));
        // One point is left by now, so index 3 is out of range and is refused.
        QVERIFY(!curve.removePoint(3));
    }

    void relativePositions()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 3, 5);
        AutomationCurve* curve = loop->addCurve("c", pluginParameter(1));
        // The loop runs from bar 3 to bar 5, so position p lies at bar 3 + 2 * p: bar 4 is 0.5 and
        // 0.25 is bar 3.5. Bar 7 lies past the end and is held at 1.0.
        QCOMPARE(curve->toRelativePosition(4.0), 0.5);
        QCOMPARE(curve->toRelativePosition(7.0), 1.0);
        QCOMPARE(curve->toBarPosition(0.25), 3.5);
        // Without an owning loop there is no span to convert with, and both calls hand back their
        // argument.
        const AutomationCurve alone("c", pluginParameter(1), nullptr);
        QCOMPARE(alone.toRelativePosition(0.3), 0.3);
        QCOMPARE(alone.toBarPosition(0.3), 0.3);
    }

    void normalizedAndPlainValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("generalId");
        QTest::addColumn<double>("normalized");
        QTest::addColumn<double>("plain");
        QTest::newRow("full volume") << 1 << 0 << 1.0 << 20.0 * std::log10(1.995262314968);
        // The gain is the square of the normalized value times the maximum 1.995262314968. A gain
        // of 1, or 0 dB, therefore lies at the square root of 1 / 1.995262314968, about 0.708, and
        // not at 1.0.
        QTest::newRow("0 dB") << 2 << 0 << std::sqrt(1.0 / 1.995262314968) << 0.0;
        // Pan runs from -100 to 100 with its centre at 0.5: (0.25 - 0.5) * 200 = -50.
        QTest::newRow("pan left") << 2 << 2 << 0.25 << -50.0;
        QTest::newRow("pan right") << 2 << 2 << 1.0 << 100.0;
        QTest::newRow("plug-in parameter") << 3 << -1 << 0.3 << 0.3;
    }
    void normalizedAndPlainValues()
    {
        QFETCH(int, type);
        QFETCH(int, generalId);
        QFETCH(double, normalized);
        QFETCH(double, plain);
        const AutomationTarget target = targetOf(type, generalId);
        QVERIFY(std::fabs(target.toPlainValue(normalized) - plain) < 1e-9);
        // The same row is checked backwards, so the two conversions must stay inverses of each
        // other.
        QVERIFY(std::fabs(target.toNormalizedValue(plain) - normalized) < 1e-9);
    }

    void normalizedValuesAreClamped()
    {
        // 300 lies past the right end at 100, 24 dB is above the maximum of about 6 dB and -3 is
        // below 0; each ends at the nearest limit.
        QCOMPARE(targetOf(AutomationTarget::chain, AutomationTarget::pan).toNormalizedValue(300.0), 1.0);
        QCOMPARE(mainVolume().toNormalizedValue(24.0), 1.0);
        QCOMPARE(pluginParameter(1).toNormalizedValue(-3.0), 0.0);
    }

    void valueTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("generalId");
        QTest::addColumn<double>("normalized");
        QTest::addColumn<QString>("text");
        QTest::newRow("+6 dB") << 1 << 0 << 1.0 << "6.00 dB";
        QTest::newRow("0 dB") << 2 << 0 << std::sqrt(1.0 / 1.995262314968) << "0 dB";
        // 0.5 squared times 1.995262314968 is a gain of about 0.499, and 20 * log10 of that is
        // -6.04.
        QTest::newRow("quieter") << 2 << 0 << 0.5 << "-6.04 dB";
        QTest::newRow("left") << 2 << 2 << 0.25 << "50% Left";
        QTest::newRow("right") << 2 << 2 << 0.875 << "75% Right";
        // Only 0.08 percent off the centre, too little to show as a side.
        QTest::newRow("centre") << 2 << 2 << 0.5004 << "Center";
        // A general id that is neither volume nor pan shows the normalized value itself with two
        // decimals, as plug-in parameters do.
        QTest::newRow("other general id") << 2 << 5 << 0.123 << "0.12";
        QTest::newRow("plug-in parameter") << 3 << -1 << 0.456 << "0.46";
        QTest::newRow("no target") << 0 << -1 << 0.5 << "0.50";
    }
    void valueTexts()
    {
        QFETCH(int, type);
        QFETCH(int, generalId);
        QFETCH(double, normalized);
        QFETCH(QString, text);
        QCOMPARE(automationValueText(targetOf(type, generalId), normalized), text);
    }

    void curvesOfALoop()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* curve = loop->addCurve("Volume", mainVolume());
        QVERIFY(curve);
        QCOMPARE(curve->owner, loop);
        // The name is the key of a curve within its loop: a second one of the same name is refused
        // with a null pointer, which callers must expect.
        QVERIFY(!loop->addCurve("Volume", mainVolume()));
        QCOMPARE(loop->findCurve("Volume"), curve);
        QVERIFY(!loop->findCurve("Pan"));
        QVERIFY(loop->removeCurve("Volume"));
        QVERIFY(!loop->removeCurve("Volume"));
        QVERIFY(loop->curves.empty());
    }

    // Inside either loop's span its value wins over the other's baseline, whatever the
    // order; outside both the baseline applies; a target without baseline is left alone.
    void twoLoopsOnOneTarget_data()
    {
        QTest::addColumn<double>("beat");
        QTest::addColumn<bool>("firstLoopFirst");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("expected");
        // Beats count from 0 at bar 1. The loop on bars 1 to 2 covers beats 0 to 4, the one on
        // bars 3 to 4 beats 8 to 12, so 2 and 10 lie inside and 20 outside both.
        QTest::newRow("inside the first, first") << 2.0 << true << 0.1 << 0.3;
        QTest::newRow("inside the first, second first") << 2.0 << false << 0.1 << 0.3;
        QTest::newRow("inside the second, first") << 10.0 << true << 0.1 << 0.7;
        QTest::newRow("inside the second, second first") << 10.0 << false << 0.1 << 0.7;
        QTest::newRow("outside both") << 20.0 << true << 0.1 << 0.1;
        // Here -1.0 stands for no baseline, and -2.0 is no expected value but a mark that the list
        // must stay empty.
        QTest::newRow("outside both without baseline") << 20.0 << true << -1.0 << -2.0;
    }
    void twoLoopsOnOneTarget()
    {
        QFETCH(double, beat);
        QFETCH(bool, firstLoopFirst);
        QFETCH(double, baseline);
        QFETCH(double, expected);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        AutomationTarget target = ModelFixture::chainTarget("Keys", AutomationTarget::pan);
        // The row's name serves as the chain id, which gives each row its own table entry; a
        // baseline left by another row could otherwise spoil the row that needs none.
        target.trackId = QTest::currentDataTag();
        AutomationLoop* first = addAutomationLoop(track, "A", 1, 2);
        AutomationLoop* second = addAutomationLoop(track, "B", 3, 4);
        // A single point makes the curve constant, so the loop gives 0.3 anywhere in its span and
        // the other one 0.7.
        first->addCurve("Pan", target)->setPoint(0.5, 0.3);
        second->addCurve("Pan", target)->setPoint(0.5, 0.7);
        // Set through one curve but stored for the target, so the second loop's curve sees the
        // same baseline.
        first->curves[0]->setBaselineValue(baseline);
        fixture.song.setPosition(beat);
        AutomationValues values;
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        if (firstLoopFirst) {
            first->applyCurvesAt(values, QString());
            second->applyCurvesAt(values, QString());
        } else {
            second->applyCurvesAt(values, QString());
            first->applyCurvesAt(values, QString());
        }
        if (expected < -1.0) {
            QVERIFY(values.empty());
            return;
        }
        // Both loops write to one entry per target; a second entry would leave the result to the
        // order of applying.
        QCOMPARE(values.size(), size_t(1));
        QCOMPARE(values[0].value, expected);
    }

    void curveHeldByTheViewIsLeftToIt()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationTarget target = pluginParameter(40);
        AutomationCurve* curve = loop->addCurve("p", target);
        curve->setPoint(0.0, 0.6);
        curve->setTargetHeld(true);
        fixture.song.setPosition(2.0);
        AutomationValues values;
        const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
        // Being held is not enough to be skipped: the curve is left out only when its own id is
        // passed along. The call below passes none, and the held curve gives its value again.
        loop->applyCurvesAt(values, curve->curveId);
        QVERIFY(values.empty());
        loop->applyCurvesAt(values, QString());
        QCOMPARE(values.size(), size_t(1));
    }

    void baselinesAreApplied()
    {
        ModelFixture fixture;
        FxChain* chain = fixture.addChain("Bass");
        AutomationLoop* loop = addAutomationLoop(chain->track, "A", 1, 2);
        const AutomationTarget volume = ModelFixture::chainTarget("Bass", AutomationTarget::volume);
        const AutomationTarget pan = ModelFixture::chainTarget("Bass", AutomationTarget::pan);
        loop->addCurve("Volume", volume)->setBaselineValue(0.5);
        // This curve gets no baseline, so the chain's own pan of 0.4 must survive applyBaselines.
        loop->addCurve("Pan", pan);
        chain->Pan = 0.4f;
        // Empties the log first, so that the comparison below sees only what applyBaselines
        // writes.
        messageLog().takeAll();
        loop->applyBaselines();
        QCOMPARE(chain->Volume, float(0.25 * AutomationTargetState::defaultMaximumGain));
        QCOMPARE(chain->Pan, 0.4f);
        QCOMPARE(AutomationTargetTable::lastValue(volume), 0.5);
        QCOMPARE(messageLog().takeAll(), QStringList{"Default [A:Volume]: 0.500000"});
        // The baseline is already in force, as the last value shows, so a repeated call stays
        // silent and does not fill the log.
        loop->applyBaselines();
        QVERIFY(messageLog().takeAll().isEmpty());
        // The value is read back from the chain's float volume, which costs digits, hence the
        // wider tolerance.
        QVERIFY(std::fabs(fixture.context.getAutomationParameterValue(volume) - 0.5) < 1e-6);
    }

    void unreachableTargetIsReported()
    {
        ModelFixture fixture;
        // No chain was added to this fixture, so the target's chain Keys cannot be found.
        QVERIFY(!fixture.context.setParameterFromAutomation(pluginParameter(77), 0.5));
        const QStringList lines = messageLog().takeAll();
        QVERIFY(lines.contains("param.type = 3"));
        QVERIFY(lines.contains("   Failed to set parameter value"));
        // NaN reports a target that was not found; callers must test with isnan, since a
        // comparison with NaN is false.
        QVERIFY(std::isnan(fixture.context.getAutomationParameterValue(pluginParameter(77))));
        // The value is limited to 1.0 before it becomes a gain; unlimited, 2.0 squared would give
        // four times the maximum.
        QVERIFY(fixture.context.setParameterFromAutomation(mainVolume(), 2.0));
        QCOMPARE(fixture.song.mainVolume, AutomationTargetState::defaultMaximumGain);
    }

    void nearestCurve()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* low = loop->addCurve("low", pluginParameter(1));
        AutomationCurve* high = loop->addCurve("high", pluginParameter(2));
        low->setPoint(0.0, 0.1);
        low->setPoint(1.0, 0.1);
        high->setPoint(0.0, 0.9);
        high->setPoint(1.0, 0.9);
        // The points lie at x 0 and 1, so at 0.5 the line between them is measured. 0.15 is 0.05
        // away from the low curve; the 0.5 of the last check is 0.4 away from both, too far for
        // either.
        QCOMPARE(loop->curveNearPoint(0.5, 0.15, 0.1, 0.1), low);
        QCOMPARE(loop->curveNearPoint(0.5, 0.85, 0.1, 0.1), high);
        QCOMPARE(loop->curveNearPoint(0.5, 0.5, 0.1, 0.1), nullptr);
    }

    // The question about an end point is asked before the engine is locked.
    void trimmingAsksAboutEndPointsOutsideTheEngineLock()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* curve = loop->addCurve("Volume", ModelFixture::chainTarget("Keys", AutomationTarget::volume));
        curve->setBaselineValue(0.2);
        for (double x : {0.0, 0.3, 0.6, 1.0})
            curve->setPoint(x, 0.8);
        // All four points are marked. The inner two simply go, while those at 0.0 and 1.0 must
        // stay to hold the ends of the curve, so only their value is in question: two questions
        // for four marks.
        for (AutomationPoint& point : curve->points())
            point.removeMark = true;
        EndPointAnswers::answer = EndPointChoice::useBaselineValue;
        loop->trimCurvesForCut(curve);
        QCOMPARE(EndPointAnswers::asked, 2);
        QVERIFY(EndPointAnswers::engineWasFree);
        QCOMPARE(xs(curve), (QList<double>{0.0, 1.0}));
        QCOMPARE(curve->points()[0].y, 0.2);
        QCOMPARE(curve->points()[1].y, 0.2);
        // A mark left behind would bring up the same question at the next trim.
        QVERIFY(!curve->points()[0].removeMark && !curve->points()[1].removeMark);
        // The question shows the plain value, in dB for a volume, as it was before the answer
        // changed the point.
        QCOMPARE(EndPointAnswers::lastCurrentValue, QString::number(curve->toPlainValue(0.8)));
    }

    void endPointWithoutBaselineKeepsItsValue()
    {
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* curve = loop->addCurve("p", pluginParameter(90));
        curve->setPoint(0.0, 0.8);
        curve->setPoint(1.0, 0.4);
        // Only the last point is marked, so the first one causes no question.
        curve->points()[1].removeMark = true;
        EndPointAnswers::answer = EndPointChoice::useBaselineValue;
        loop->trimCurvesForCut(curve);
        // The target has no baseline, so the choice has nothing to apply: the -1.0 that stands for
        // none must not end up as the point's value.
        QCOMPARE(curve->points()[1].y, 0.4);
        QCOMPARE(EndPointAnswers::asked, 1);
    }

    void swapCurves()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        AutomationLoop* a = addAutomationLoop(track, "A", 1, 2);
        AutomationLoop* b = addAutomationLoop(track, "B", 2, 3);
        AutomationCurve* curve = a->addCurve("c", pluginParameter(1));
        a->swapCurves(b);
        QVERIFY(a->curves.empty());
        // The curve object itself changes hands, so pointers to it stay valid. Its owner has to
        // follow, because positions are converted with the owner's span.
        QCOMPARE(b->curves[0], curve);
        QCOMPARE(curve->owner, b);
    }

    void copyKeepsCurveIdsUnlessNew()
    {
        ModelFixture fixture;
        AutomationLoop* source = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* curve = source->addCurve("c", pluginParameter(1));
        curve->curveColor = Qt::red;
        curve->setPoint(0.25, 0.5);
        AutomationLoop sameIds(&fixture.song, nullptr);
        sameIds.copyFrom(source, {.lock = true});
        QCOMPARE(sameIds.curves[0]->curveId, curve->curveId);
        QCOMPARE(sameIds.curves[0]->curveColor, QColor(Qt::red));
        QCOMPARE(sameIds.curves[0]->valueAt(0.25), 0.5);
        // The copied curve must point to the copy; with the source as owner it would convert
        // positions by the wrong loop and dangle once the source is deleted.
        QCOMPARE(sameIds.curves[0]->owner, &sameIds);
        AutomationLoop newIds(&fixture.song, nullptr);
        newIds.copyFrom(source, {.lock = true, .newId = true});
        // Ids are kept unless newId is set. Use it where source and copy live side by side, as a
        // held curve is recognised by its id.
        QVERIFY(newIds.curves[0]->curveId != curve->curveId);
    }

    void curveRepeatsOntoALongerLoop()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        AutomationLoop* source = addAutomationLoop(track, "A", 1, 2);
        AutomationLoop* longer = addAutomationLoop(track, "B", 1, 3);
        source->addCurve("c", pluginParameter(1));
        source->curves[0]->setPoint(0.0, 0.0);
        source->curves[0]->setPoint(1.0, 1.0);
        longer->addCurve("c", pluginParameter(1));
        // The source lasts one bar and the target two, so the ramp is not stretched but played
        // twice: x = 0.1 gives 0.2, and so does x = 0.6.
        longer->stretchCurvesFrom(source);
        const AutomationCurve* curve = longer->curves[0];
        for (double x : {0.1, 0.25, 0.4}) {
            QVERIFY(std::fabs(curve->valueAt(x) - 2.0 * x) < 1e-4);
            QVERIFY(std::fabs(curve->valueAt(x + 0.5) - 2.0 * x) < 1e-4);
        }
        QCOMPARE(curve->valueAt(0.0), 0.0);
        QCOMPARE(curve->valueAt(1.0), 1.0);
    }

    void scaling_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<QList<double>>("expectedXs");
        QTest::addColumn<double>("valueAtAnchorOpposite");
        // Squeezing moves the points to 0.0, 0.25 and 0.5; a new point at 1.0 then holds the last
        // value up to the end of the loop.
        QTest::newRow("squeeze to the start") << 0.5 << false << QList<double>{0.0, 0.25, 0.5, 1.0} << 1.0;
        // Stretching moves the middle point from 0.5 to 1.0, where its value 0.5 now ends the
        // curve. The former end would land at 2.0, outside the loop, and is dropped.
        QTest::newRow("stretch from the start") << 2.0 << false << QList<double>{0.0, 1.0} << 0.5;
        // From the end, x becomes 1 - (1 - x) * 0.5, so 0.0, 0.5 and 1.0 go to 0.5, 0.75 and 1.0,
        // and the added point fills the start.
        QTest::newRow("squeeze to the end") << 0.5 << true << QList<double>{0.0, 0.5, 0.75, 1.0} << 0.0;
        QTest::newRow("stretch from the end") << 2.0 << true << QList<double>{0.0, 1.0} << 0.5;
    }
    void scaling()
    {
        QFETCH(double, factor);
        QFETCH(bool, fromEnd);
        QFETCH(QList<double>, expectedXs);
        QFETCH(double, valueAtAnchorOpposite);
        ModelFixture fixture;
        AutomationLoop* loop = addAutomationLoop(fixture.addChain("Keys")->track, "A", 1, 2);
        AutomationCurve* curve = loop->addCurve("c", pluginParameter(1));
        curve->setPoint(0.0, 0.0);
        curve->setPoint(0.5, 0.5);
        curve->setPoint(1.0, 1.0);
        loop->scaleCurves(factor, fromEnd);
        QCOMPARE(xs(curve), expectedXs);
        // Looks at the side away from the anchor, where points are added or dropped.
        QVERIFY(std::fabs(curve->valueAt(fromEnd ? 0.0 : 1.0) - valueAtAnchorOpposite) < 1e-9);
    }
};

CADENZIO_TEST_MAIN(TestAutomation)
#include "tst_automation.moc"
