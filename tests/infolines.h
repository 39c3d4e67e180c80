#pragma once

#include <QStringList>
#include <QtGlobal>

// The information lines (qInfo) written to Qt's message output while an object of this
// class lives; one at a time.
class InfoLines {
public:
    InfoLines()
    {
        current() = this;
        previous = qInstallMessageHandler(&InfoLines::handle);
    }
    ~InfoLines()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    InfoLines(const InfoLines&) = delete;
    InfoLines& operator=(const InfoLines&) = delete;

    QStringList lines;

private:
    static InfoLines*& current()
    {
        static InfoLines* lines = nullptr;
        return lines;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (current() && type == QtInfoMsg)
            current()->lines.append(message);
    }
    QtMessageHandler previous = nullptr;
};
