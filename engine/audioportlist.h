#pragma once

#include <QString>

class AsioDeviceManager;

// Writes the port list of devices (every port of every driver) to a port file that names
// driverName as the selected driver, empty when none was selected: a driver the program
// took for want of the user's choice is no choice to keep. Through a temporary file;
// false, and logged, when it cannot be written. AsioDeviceManager::writeAsioConfig names
// the current driver.
bool writeAudioPortFile(const AsioDeviceManager& devices, const QString& path, const QString& driverName);
