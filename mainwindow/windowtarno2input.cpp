// The window's input services: the application-wide Control key hook, the event filter
// that hands keys to the looper view, the enter and change events and the language
// switch. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2form.h"
#include "remote/oscaddresses.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTranslator>

// Every key event passes here once for each object it reaches, so a repeated type is the
// same key seen again. Holding Control swaps the view's mouse mode for as long as it is
// held.
void WindowTarno2::handleControlKeyForLooperView(QKeyEvent* event)
{
    if (!looperView)
        return;
    if (event->key() != Qt::Key_Control && !(event->modifiers() & Qt::ControlModifier))
        return;
    const bool press = event->type() == QEvent::KeyPress;
    if (press == lastControlHookWasPress)
        return;
    if (looperView->isVisible() || lastControlHookWasPress) {
        if (!press && looperView->controlSwitchedMode) {
            for (QWidget* window : QApplication::topLevelWidgets())
                window->setCursor(Qt::ArrowCursor);
        }
        looperView->controlKeyChanged(press);
        // A press over the automation loop being edited is not taken at all.
        if (press && !looperView->controlSwitchedMode)
            return;
    }
    lastControlHookWasPress = press;
}

// Installed on the window and all its children. Keys typed anywhere outside a line edit
// reach the looper view first, so its typed numbers and commands work wherever the focus
// is. While OSC connections exist, tool tips list the widgets' OSC addresses; with the
// monitor on, each control hovered anew writes them to the log once.
bool WindowTarno2::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        if (oscConnections.empty())
            return false;
        QString logText;
        if (!showOscAddressToolTip(watched, event, logText))
            return false;
        if (showOscMessages && !logText.isEmpty() && watched != lastOscToolTipObject) {
            logMessage(logText);
            lastOscToolTipObject = watched;
        }
        return true;
    }
    case QEvent::Leave:
        if (watched == lastOscToolTipObject)
            lastOscToolTipObject = nullptr;
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && (watched == ui->labelCPU || watched == ui->cpuProgressBar || watched == ui->cpuMaxProgressLabel))
            showPluginCpuUsageConsole();
        return false;
    case QEvent::KeyPress:
        if (qobject_cast<QLineEdit*>(watched) || !looperView || watched == looperView)
            return false;
        return QCoreApplication::sendEvent(looperView, event);
    default:
        return false;
    }
}

// Moving into the main window while the chords viewer is active and beside it gives the
// main window the keys.
void WindowTarno2::enterEvent(QEnterEvent* event)
{
    QMainWindow::enterEvent(event);
    if (chordsViewer && chordsViewer->isActiveWindow() && !chordsViewer->frameGeometry().intersects(frameGeometry()))
        activateWindow();
}

void WindowTarno2::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || isMinimized())
        return;
    if (centralWidget())
        centralWidget()->update();
    if (looperView)
        looperView->update();
}

// One translator for the program: a language without a compiled-in translation leaves the
// program untranslated.
void WindowTarno2::changeLanguage(const QString& code)
{
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    if (translator.load(QStringLiteral(":/translations/Cadenzio_") + code + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(&translator);
}
