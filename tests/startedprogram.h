#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// What the tests that start the program as a user does give it: the user folder of a
// home, holding the configuration of a user who has seen the welcome dialog (so that
// nothing opens over the main window). Returns the user folder, empty when it could not
// be written.
inline QString prepareReturningUser(const QString& home)
{
    const QString userFolder = home + "/Documents/Cadenzio";
    QFile configuration(userFolder + "/MyConf.xml");
    if (!QDir().mkpath(userFolder) || !configuration.open(QIODevice::WriteOnly))
        return {};
    configuration.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<Cadenzio type=\"ConfigurationFile\" showTutorialAtStartup=\"0\"/>\n");
    return userFolder;
}
