// The engine block on the "Null" driver's thread with the real window as its context takes
// and gives back no memory (see windowallocations.h).
#include "windowallocations.h"

#include "nulldriverwindow.h"
#include "songsession.h"
#include "testmain.h"

#include <QTemporaryDir>

class TestWindowAllocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("JACK_DEFAULT_SERVER", "cadenzio-no-such-server"); }

    void recordingOnTheNullDriverAllocatesNothing()
    {
        QTemporaryDir folder;
        SongAnswers::install();
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
        QVERIFY(window && window->asioDeviceManager.isDriverLoaded());
        windowallocations::recordingAllocatesNothing(*window);
    }
};

CADENZIO_TEST_MAIN(TestWindowAllocations)
#include "tst_windowallocations.moc"
