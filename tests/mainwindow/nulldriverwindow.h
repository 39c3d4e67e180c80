#pragma once

// A main window built in a folder whose port file chooses the "Null" driver: the engine
// runs on the driver's timer thread, without JACK.

#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

inline std::unique_ptr<WindowTarno2> makeNullDriverWindow(const QString& folder)
{
    QDir::setCurrent(folder);
    QFile ports(folder + "/MyAsioList.xml");
    if (!ports.open(QIODevice::WriteOnly))
        return nullptr;
    ports.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"AsioDriverList\" "
                "CurrentDriverName=\"Null\"/>\n");
    ports.close();
    return std::make_unique<WindowTarno2>(qApp, folder);
}
