#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

// Accepts the next file dialog with the file once it shows.
inline void chooseNextFile(const QString& path)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        chooser->selectFile(path);
        QMetaObject::invokeMethod(chooser, "accept");
        timer->deleteLater();
    });
    timer->start(10);
}
