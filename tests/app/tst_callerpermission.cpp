// Whose permission the work of a thread carries: outside any scope the user's own thread
// (the GUI thread) may run privileged commands and the other threads may not; the
// outermost scope says whose work runs on any thread, an inner one of what the work
// carries only narrows it, a caller's own sets it, and an event loop run inside a command
// is as if no scope were open.
#include "app/callerpermission.h"

#include "testmain.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace {

// callerMayRunPrivileged on a thread of its own, inside a scope of allowed when given.
bool onAnotherThread(std::optional<bool> allowed, std::optional<bool> inner = std::nullopt)
{
    bool privileged = true;
    std::thread worker([&] {
        if (!allowed) {
            privileged = callerMayRunPrivileged();
            return;
        }
        const CallerPermissionScope outer(*allowed);
        if (!inner) {
            privileged = callerMayRunPrivileged();
            return;
        }
        const CallerPermissionScope nested(*inner);
        privileged = callerMayRunPrivileged();
    });
    worker.join();
    return privileged;
}

} // namespace

class TestCallerPermission : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theGuiThreadIsTheUsersOwn()
    {
        QVERIFY(callerMayRunPrivileged());
        QVERIFY(!onAnotherThread(std::nullopt));
    }

    void scopes_data()
    {
        QTest::addColumn<bool>("outer");
        QTest::addColumn<bool>("inner");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a privileged caller's work") << true << true << true;
        QTest::newRow("narrowed inside") << true << false << false;
        QTest::newRow("never widened inside") << false << true << false;
        QTest::newRow("a restricted caller's work") << false << false << false;
    }

    // On the GUI thread and on another alike: the outermost scope decides, whatever the
    // thread's own default, and an inner one only narrows it.
    void scopes()
    {
        QFETCH(bool, outer);
        QFETCH(bool, inner);
        QFETCH(bool, expected);
        QCOMPARE(onAnotherThread(outer), outer);
        QCOMPARE(onAnotherThread(outer, inner), expected);
        {
            const CallerPermissionScope first(outer);
            QCOMPARE(callerMayRunPrivileged(), outer);
            const CallerPermissionScope second(inner);
            QCOMPARE(callerMayRunPrivileged(), expected);
        }
        QVERIFY(callerMayRunPrivileged());
    }

    // A caller known whole (a script's own permission, an OSC connection's) says whose work
    // runs inside whatever ran around it: a performer's script stepped in the loop of a box a
    // peer's command keeps open keeps its permission, and a peer's click inside the
    // performer's work gets no more than the peer's.
    void aCallersOwnScopeSetsItsPermission()
    {
        {
            const CallerPermissionScope peer(false);
            const CallerPermissionScope performersScript(true, PermissionSource::caller);
            QVERIFY(callerMayRunPrivileged());
            const CallerPermissionScope carried(false);
            QVERIFY(!callerMayRunPrivileged());
        }
        const CallerPermissionScope performer(true);
        const CallerPermissionScope peersClick(false, PermissionSource::caller);
        QVERIFY(!callerMayRunPrivileged());
    }

    // A blocking box a restricted caller's command opens serves the user's clicks and keys
    // from its loop: they carry the user's permission there, and the caller's comes back
    // after it.
    void anEventLoopInsideACommandServesOtherCallers()
    {
        const CallerPermissionScope restricted(false);
        bool seenInLoop = false;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            seenInLoop = callerMayRunPrivileged();
            loop.quit();
        });
        {
            const EventLoopPermissionScope permission;
            loop.exec();
        }
        QVERIFY(seenInLoop);
        QVERIFY(!callerMayRunPrivileged());
    }
};

CADENZIO_TEST_MAIN(TestCallerPermission)
#include "tst_callerpermission.moc"
