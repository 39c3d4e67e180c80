#pragma once

#include "platform/vst3/vst3base.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The catalogue record of one plug-in class that the scanner found: the class
// information of its module's factory, where it came from, and what the program learned
// of it since. Chains, menus and scripts find plug-ins by name. Texts are UTF-8 in files.
struct PluginRecord {
    VST3::Uid classID{}; // zero after reading the catalogue file; cid keeps it as text
    int32_t cardinality = 0;
    QString category; // "Audio Module Class" for every scanned record
    QString name;
    QString vendor;
    QString version; // the class version
    QString sdkVersion;
    QStringList subCategories;
    uint32_t classFlags = 0;
    QString moduleName;                // the module (file) the class came from; not stored
    QString path;                      // the plug-in file or bundle the module was created from
    QString dateAdded;                 // local time the record was made, see currentDateText
    QString cid;                       // classID as 32 hexadecimal digits (VST3::classIdText)
    int32_t Sidechain = 0;             // 0 not known yet, 1 no sidechain input, 2 a sidechain input
    double lastLoadingTime = 100000.0; // milliseconds the module took to load when scanned
    bool active = false;               // only active records are offered and loaded by name
    QString userSubCategories;         // the user's own categories, "|"-separated; replace subCategories
};
