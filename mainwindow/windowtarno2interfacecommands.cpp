// The interface, lyrics and chords, playlist and live-recorder commands of scripts, OSC
// and QML: texts and messages, widgets shown and hidden, QML surfaces, the log console,
// the chords viewer, the shown playlist and the live recorder.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "commands/commandcall.h"
#include "dialogs/dialogrecorder.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2form.h"
#include "remote/interfacefolders.h"
#include "remote/oscaddresses.h"
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"

#include <QFont>
#include <QFontInfo>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

namespace {

const QString commandReferenceAddress = QStringLiteral("https://cadenzio.org/scripting");

} // namespace

bool WindowTarno2::runInterfaceCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("print"):
        printCommandText(call.joinedTexts());
        return true;
    case scriptCode("printInBlockingMessageBox"):
    case scriptCode("printInMessageBox"):
        if (const QString text = call.joinedTexts(); !text.isEmpty())
            showMessageDialog(text, call.code() == scriptCode("printInBlockingMessageBox"));
        return true;
    case scriptCode("printInInformationLabel"):
        setStatusText(call.joinedTexts());
        return true;
    case scriptCode("printTemporaryMessage"):
        showTemporaryMessage(call.text(0), uint32_t(std::max(call.integer(1), 0)) * 1000u,
                             call.count() >= 3 ? call.number(2) : 1.0f, 1.0f);
        return true;
    case scriptCode("help"):
        logMessage(QStringLiteral("See \n") + commandReferenceAddress
                   + QStringLiteral("\nfor a list of script commands"));
        return true;
    case scriptCode("hideWidget"):
    case scriptCode("showWidget"):
        if (call.count() > 0) {
            if (call.code() == scriptCode("hideWidget"))
                hideWidgetByName(call.text(0));
            else
                showWidgetByName(call.text(0));
        }
        return true;
    case scriptCode("showErrorAndLogConsole"):
        showErrorConsole(true);
        return true;
    case scriptCode("setLogConsoleFont"):
        setLogConsoleFontCommand(call);
        return true;
    case scriptCode("setTimeStampOn"):
    case scriptCode("setTimeStampOff"):
        logTimeStamps = call.code() == scriptCode("setTimeStampOn");
        return true;
    case scriptCode("launchQmlInterface"):
    case scriptCode("launchFactoryQmlInterface"):
        launchQmlInterfaceCommand(call);
        return true;
    case scriptCode("setUserArgs"):
        if (looperView)
            looperView->setTypedText(call.text(0));
        return true;
    default:
        return runLyricsCommand(call) || runRecorderCommand(call);
    }
}

// A line of print shows only where someone reads it; errors follow the error switch.
void WindowTarno2::printCommandText(const QString& text)
{
    const bool shown =
        text.contains(QStringLiteral("ERROR")) ? messageLog().printingError.load() : isScriptOutputShown();
    if (!shown)
        return;
    qInfo("%s", qUtf8Printable(text));
    logMessage(text);
}

void WindowTarno2::setLogConsoleFontCommand(CommandCall& call)
{
    if (call.count() == 0) {
        errorConsole.resetFont();
        return;
    }
    QFont font = this->font();
    font.setFamily(call.text(0));
    if (call.number(1) >= 2.0f)
        font.setPointSize(call.integer(1));
    if (QFontInfo(font).family() == call.text(0))
        errorConsole.setConsoleFont(font);
}

// An OSC peer may open only the interfaces of the two Interfaces folders: a path of its
// choosing could load any QML file, and QML runs code.
void WindowTarno2::launchQmlInterfaceCommand(CommandCall& call)
{
    if (call.count() == 0)
        return;
    const bool factory = call.code() == scriptCode("launchFactoryQmlInterface");
    QString path = call.text(0);
    if (!QDir::isAbsolutePath(path))
        path = interfacesFolderPath(interfaceFolders(), factory) + QLatin1Char('/') + path;
    if (!call.oscAddresses().isEmpty() && !isInsideInterfacesFolders(interfaceFolders(), path)) {
        logMessage(QStringLiteral("OSC: %1 is refused: %2 is not inside an Interfaces folder")
                       .arg(QString::fromUtf8(call.action().commandName), path),
                   true);
        return;
    }
    const int mode = call.count() >= 2 ? call.integer(1) : 1;
    const float factor = call.count() >= 3 ? call.number(2) : 1.0f;
    launchQmlInterface(path, call.count() >= 4 ? call.text(3) : call.text(0), mode, factor);
}

bool WindowTarno2::runLyricsCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("getChordNameAtBar"):
        call.storeText(0, chordAtBar(call.number(1)));
        return true;
    case scriptCode("getKaraokeInfo"):
        if (call.count() > 4) {
            QString section, chordsLine, lyricsLine;
            int position = 0;
            getKaraokeInfo(section, chordsLine, lyricsLine, position, call.number(4),
                           call.count() > 5 ? call.integer(5) : 0);
            call.storeText(0, section);
            call.storeText(1, chordsLine);
            call.storeText(2, lyricsLine);
            call.storeInteger(3, position);
        }
        return true;
    case scriptCode("getNbOfSongsInPlaylist"):
        call.storeInteger(0, ui && ui->onePlayListTree ? ui->onePlayListTree->topLevelItemCount() : 0);
        return true;
    case scriptCode("getSongFromPlaylist"):
        call.storeText(0, getSongFromPlaylist(call.integer(1) - 1));
        return true;
    default:
        return chordsViewer ? runChordSheetCommand(call) : isChordSheetCommand(call.code());
    }
}

namespace {

constexpr int32_t chordSheetCommands[] = {scriptCode("addSongLine"),
                                          scriptCode("getSongBarBetweenChords"),
                                          scriptCode("getSongFirstChordPosition"),
                                          scriptCode("getSongTextScaleFactor"),
                                          scriptCode("setSongBarBetweenChords"),
                                          scriptCode("setSongFirstChordPosition"),
                                          scriptCode("setSongTextScaleFactor"),
                                          scriptCode("getSongSymbol"),
                                          scriptCode("setSongSymbol")};

} // namespace

// Without a chord sheet these commands do nothing.
bool WindowTarno2::isChordSheetCommand(int32_t code)
{
    return std::find(std::begin(chordSheetCommands), std::end(chordSheetCommands), code)
           != std::end(chordSheetCommands);
}

// Texts from scripts go into the sheet as plain text; the sheet refuses values that are no
// usable bar, duration or scale.
bool WindowTarno2::runChordSheetCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("addSongLine"):
        chordsViewer->addSongLine(call.text(0), call.integer(1));
        return true;
    case scriptCode("getSongBarBetweenChords"):
        call.storeNumber(0, float(chordsViewer->barBetweenChords));
        return true;
    case scriptCode("getSongFirstChordPosition"):
        call.storeNumber(0, float(chordsViewer->firstChordBar));
        return true;
    case scriptCode("getSongTextScaleFactor"):
        call.storeNumber(0, float(chordsViewer->textScale));
        return true;
    case scriptCode("setSongBarBetweenChords"):
        chordsViewer->setBarBetweenChords(call.number(0));
        return true;
    case scriptCode("setSongFirstChordPosition"):
        chordsViewer->setFirstChordBar(call.number(0));
        return true;
    case scriptCode("setSongTextScaleFactor"):
        chordsViewer->setTextScale(call.number(0));
        return true;
    case scriptCode("getSongSymbol"): {
        QString text;
        double duration = 0.0;
        bool visible = false;
        chordsViewer->getSongSymbol(call.integer(3), text, duration, visible);
        call.storeText(0, text);
        call.storeNumber(1, float(duration));
        call.storeInteger(2, visible ? 1 : 0);
        return true;
    }
    case scriptCode("setSongSymbol"):
        chordsViewer->setSongSymbol(call.integer(0), call.text(1), call.number(2), call.flag(3));
        return true;
    default:
        return false;
    }
}

bool WindowTarno2::runRecorderCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("showLiveAudioRecorder"):
        showLiveAudioRecorder(call.integer(0), call.integer(1), call.integer(2), call.integer(3), call.integer(4));
        return true;
    case scriptCode("controlLiveAudioRecorder"):
        if (liveRecorderDialog && !liveRecorderDialog->executeCommand(call.text(0), call.number(1)))
            logMessage(QStringLiteral("controlLiveAudioRecorder: action not supported - ") + call.text(0), true);
        return true;
    case scriptCode("selectLiveAudioRecorderOutputs"):
        if (liveRecorderDialog)
            liveRecorderDialog->selectOutputs(call.integer(0), call.textsFrom(1));
        return true;
    case scriptCode("setLiveAudioRecorderDuration"):
        if (liveRecorderDialog)
            liveRecorderDialog->setDuration(call.number(0));
        return true;
    default:
        return false;
    }
}

// --- Widgets by OSC address and QML surfaces ---

bool WindowTarno2::hideWidgetByName(const QString& address)
{
    QWidget* widget = findWidgetByFullOscAddress(this, address);
    if (widget)
        widget->hide();
    return widget;
}

bool WindowTarno2::showWidgetByName(const QString& address)
{
    QWidget* widget = findWidgetByFullOscAddress(this, address);
    if (widget)
        widget->show();
    return widget;
}
