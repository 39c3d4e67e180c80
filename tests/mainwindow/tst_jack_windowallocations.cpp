// The engine block on the JACK driver's thread (the JACK server of the test run) with the
// real window as its context takes and gives back no memory (see windowallocations.h).
#include "windowallocations.h"

#include "nulldriverwindow.h"
#include "songsession.h"
#include "testmain.h"

#include <QTemporaryDir>

class TestJackWindowAllocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordingOnTheJackDriverAllocatesNothing()
    {
        QTemporaryDir folder;
        SongAnswers::install();
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY2(window->asioDeviceManager.isDriverLoaded(), "the JACK server of the test run must be up");
        windowallocations::recordingAllocatesNothing(*window);
    }
};

CADENZIO_TEST_MAIN(TestJackWindowAllocations)
#include "tst_jack_windowallocations.moc"
