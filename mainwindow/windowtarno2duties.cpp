// Small duties of the window: the refresh timer's message queue, the looper view's
// temporary message, the splitters' stored sizes and a drag dropped on losing the focus.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/myqrubberband.h"
#include "app/timebase.h"
#include "files/xmlfile.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QPushButton>
#include <QSplitter>

// --- The refresh timer's duties ---

// Every queued line moves on at each tick, so a burst reaches the console at once and
// the queue cannot grow tick after tick.
void WindowTarno2::drainMessageQueue()
{
    // Most ticks find nothing: taking the lines out makes fresh room, which costs.
    if (messageLog().isEmpty())
        return;
    for (const QString& line : messageLog().takeAll())
        Q_EMIT logLineReady(line);
}

// The looper view draws the message; a duration of 0 shows it for five seconds.
void WindowTarno2::showTemporaryMessage(const QString& text, uint32_t durationMs, float size, float opacity)
{
    // The view reads the message at every tick of its frame clock and draws it over its
    // still picture: nothing of the song's picture changes.
    temporaryMessage = {true, text, uint32_t(clockNowMs()), durationMs == 0 ? 5000u : durationMs, size, opacity};
}

// --- What reading the configuration applies ---

QString WindowTarno2::splitterSizesToString(const QSplitter* splitter)
{
    QStringList sizes;
    for (int size : splitter->sizes())
        sizes.append(QString::number(size));
    return sizes.join(QStringLiteral(", "));
}

// --- Slots ---

// A drag in progress is dropped when the program loses the focus.
void WindowTarno2::stateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationInactive)
        return;
    dragIndicatorText.clear();
    dragIndicatorBand->hide();
    pluginDragActive = false;
    chainDragActive = false;
}
