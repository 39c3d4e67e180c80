#pragma once

// A main window built in a folder whose port file chooses the "Null" driver: the engine
// runs on the driver's timer thread, without JACK.

#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

// Writes the folder's port file choosing the driver ("Null" or "JACK"); false when it
// cannot be written.
inline bool makeDriverPortFile(const QString& folder, const char* driverName)
{
    QFile ports(folder + "/MyAsioList.xml");
    if (!ports.open(QIODevice::WriteOnly))
        return false;
    ports.write(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"AsioDriverList\" "
                           "CurrentDriverName=\"")
                + driverName + "\"/>\n");
    return true;
}

inline bool makeNullDriverPortFile(const QString& folder)
{
    return makeDriverPortFile(folder, "Null");
}

inline std::unique_ptr<WindowTarno2> makeNullDriverWindow(const QString& folder)
{
    if (!makeNullDriverPortFile(folder))
        return nullptr;
    auto window = std::make_unique<WindowTarno2>(qApp, folder);
    window->startEngine();
    return window;
}
