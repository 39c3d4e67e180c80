/*
 * Tests reading files under a size limit and saving them through a temporary file. The reading
 * tests share one folder with a regular file, an empty one, a subfolder and a FIFO, and check that
 * refusals come back as text without being logged. The saving tests each use a folder of their own
 * holding a previous file, which must survive unless the commit succeeds. Log lines gather in
 * logReader, so init() empties it before each test.
 */
#include "app/fileaccess.h"

#include "logreader.h"
#include "testmain.h"
#include "watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray tenBytes("0123456789");

// The system's text for an error number, in the process's language.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Empty for a file that cannot be opened as well as for an empty one, so compare it with content
// that is not empty.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFileAccess : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    ScopedLogReader logReader;

    // A name in the test's folder; names starting with "/" stand for themselves.
    QString path(const QString& name) const { return name.startsWith('/') ? name : folder.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(writeFile(path("ten"), tenBytes));
        QVERIFY(writeFile(path("empty"), QByteArray()));
        QVERIFY(QDir(folder.path()).mkdir("folder"));
        // mkfifo() takes a path in the file system's encoding, hence encodeName(). Nobody opens
        // the FIFO for writing.
        QCOMPARE(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    }
    void init() { logReader.take(); }

    void readsWholeRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("inaccessible");
        QTest::newRow("regular file") << "ten" << qint64(100) << tenBytes << QString() << false;
        QTest::newRow("exactly the limit") << "ten" << qint64(10) << tenBytes << QString() << false;
        // The limit is inclusive: 10 bytes pass with a limit of 10 and are refused with 9. An
        // oversized file yields no data at all, not its first 9 bytes.
        QTest::newRow("beyond the limit")
            << "ten" << qint64(9) << QByteArray() << "10 bytes, more than the 9 a file of its kind may have" << false;
        QTest::newRow("empty file") << "empty" << qint64(0) << QByteArray() << QString() << false;
        QTest::newRow("absent") << "absent" << qint64(100) << QByteArray() << systemText(ENOENT) << true;
        // The flag in the last column is true where the system's own error text is reported, as
        // for an absent file or a folder, and false where a file is refused for its size or kind.
        QTest::newRow("folder") << "folder" << qint64(100) << QByteArray() << systemText(EISDIR) << true;
        QTest::newRow("FIFO without a writer")
            << "fifo" << qint64(100) << QByteArray() << "not a regular file" << false;
        QTest::newRow("device") << "/dev/zero" << qint64(100) << QByteArray() << "not a regular file" << false;
    }
    void readsWholeRegularFilesOnly()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(bool, inaccessible);
        // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. A
        // reader that did not look at the kind of file first would hang, so the time is limited to
        // 10 seconds.
        Watchdog watchdog(std::chrono::seconds(10));
        const FileReadResult<QByteArray> read = readWholeFile(path(name).toStdString(), limit);
        QCOMPARE(read.data, bytes);
        QCOMPARE(read.error, error);
        // Empty data alone does not mean failure, since an empty file is read successfully; the
        // error text decides.
        QCOMPARE(read.ok(), error.isEmpty());
        QCOMPARE(read.inaccessible, inaccessible);
        // The helpers leave the wording and the logging to the reader that uses them.
        QCOMPARE(logReader.take(), QStringList());
    }

    void openForReadingOpensOnlyWhatItAccepts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("opened");
        QTest::newRow("regular file") << "ten" << qint64(10) << true;
        QTest::newRow("beyond the limit") << "ten" << qint64(5) << false;
        QTest::newRow("FIFO") << "fifo" << qint64(10) << false;
    }
    void openForReadingOpensOnlyWhatItAccepts()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(bool, opened);
        Watchdog watchdog(std::chrono::seconds(10));
        QFile file;
        QCOMPARE(openForReading(file, path(name).toStdString(), limit).ok(), opened);
        QCOMPARE(file.isOpen(), opened);
        if (opened) {
            QCOMPARE(file.size(), qint64(10));
            // The checks made while opening must leave the position at the start, so that the
            // whole content can still be read.
            QCOMPARE(file.readAll(), tenBytes);
        }
    }

    void savesThroughATemporaryFile_data()
    {
        // The three ways to end a save: commit with everything written, commit after the writer
        // reports a failure, and giving up without a commit. In the first the writer's reason is
        // passed too, but must not be logged.
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("line");
        QTest::newRow("written") << "commit" << true << QString();
        QTest::newRow("not written, the writer's reason")
            << "short write" << false << "ERROR: Cannot save: encoding failed";
        QTest::newRow("given up before writing") << "fail" << false << "ERROR: Cannot save: data too large";
    }
    void savesThroughATemporaryFile()
    {
        QFETCH(QString, step);
        QFETCH(bool, saved);
        QFETCH(QString, line);
        QTemporaryDir target;
        const QString name = target.filePath("saved.bin");
        QVERIFY(writeFile(name, "previous"));
        {
            // Kept in an inner block so that it is destroyed before the folder is listed; a
            // temporary file it still holds must be gone by then.
            LoggedSaveFile file(name, "Cannot save: ");
            QVERIFY(file.open());
            QCOMPARE(file.file.write("new content"), qint64(11));
            bool result = false;
            if (step == "commit")
                result = file.commit(true, "encoding failed");
            else if (step == "short write")
                result = file.commit(false, "encoding failed");
            else
                result = file.fail("data too large");
            QCOMPARE(result, saved);
        }
        QCOMPARE(fileContent(name), saved ? QByteArray("new content") : QByteArray("previous"));
        QCOMPARE(logReader.take(), line.isEmpty() ? QStringList() : QStringList{line});
        // No temporary file stays behind either way.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"saved.bin"});
    }

    // A full disk shows only when the buffered bytes reach the file at the commit; the
    // previous file must survive it. A file-size limit stands in for the full disk.
    void aWriteThatFailsAtTheFlushKeepsThePreviousFile()
    {
        QTemporaryDir target;
        const QString name = target.filePath("saved.bin");
        QVERIFY(writeFile(name, "previous"));
        LoggedSaveFile file(name, "Cannot save: ");
        QVERIFY(file.open());
        QCOMPARE(file.file.write(QByteArray(4096, 'x')), qint64(4096)); // still in the buffer
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write passes the limit. While it is
        // ignored the write fails with an error instead, which is the case under test.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, because a process may raise that again up to the hard
        // limit. 64 bytes is well below the 4096 waiting in the buffer.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool committed = file.commit(true);
        // Limit and signal handler are put back before any check: a failing check returns from the
        // function and would leave the limit in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!committed);
        QCOMPARE(fileContent(name), QByteArray("previous"));
        // The reason is read from the file object, since its wording comes from the system.
        QCOMPARE(logReader.take(), QStringList{"ERROR: Cannot save: " + file.file.errorString()});
    }

    void unopenableTargetLogsTheReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        // Without a reason from the writer the log gets the system's text for a missing folder; a
        // given reason replaces that text.
        QTest::newRow("the system's reason") << QString() << "ERROR: Cannot save: " + systemText(ENOENT);
        QTest::newRow("the writer's reason") << "cannot open file"
                                             << "ERROR: Cannot save: cannot open file";
    }
    void unopenableTargetLogsTheReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, line);
        LoggedSaveFile file(path("no/such/folder/x.bin"), "Cannot save: ");
        QVERIFY(!file.open(reason));
        QCOMPARE(logReader.take(), QStringList{line});
    }
};

CADENZIO_TEST_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
