#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;
class QTextEdit;

// The Qt message handler the program installs once started: every message goes to
// standard error, and messages from a ".qml" source (any letter case) also to the QML log
// view when one is set. Any thread; the view is only touched on its own thread.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The text view that receives the messages of QML sources; null clears it. The QML
// interface browser sets its log view here and clears it when it goes.
void setQmlLogView(QTextEdit* view);
