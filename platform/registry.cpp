#include "platform/registry.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace {

const QString programKey = QStringLiteral("SOFTWARE\\Cadenzio");
// The size limit of every configuration file the program reads.
constexpr qint64 largestSettingsFileBytes = qint64(16) << 20;

// The settings group of a sub-key of the program's key ("" for the key itself); nothing
// for keys of other programs, which this store does not hold.
std::optional<QString> settingsGroup(const std::string& subKey)
{
    const QString key = QString::fromStdString(subKey);
    if (key.compare(programKey, Qt::CaseInsensitive) == 0)
        return QString();
    if (!key.startsWith(programKey + QLatin1Char('\\'), Qt::CaseInsensitive))
        return std::nullopt;
    QString group = key.mid(programKey.size() + 1);
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

QString settingsKey(const QString& group, const std::string& valueName)
{
    const QString name = QString::fromStdString(valueName);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

} // namespace

// The file is named in full, so that Qt reads no other (its fallbacks to the
// organisation's and the system's files would escape the checks).
std::unique_ptr<QSettings> openProgramSettings()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Cadenzio/Cadenzio.conf");
    const QFileInfo file(path);
    if (file.exists() && (!file.isFile() || file.size() > largestSettingsFileBytes)) {
        qWarning("The settings file %s is not a regular file of at most 16 MiB: it is neither read nor written",
                 qUtf8Printable(path));
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::string readRegistryString(const std::string& subKey, const std::string& valueName)
{
    const std::optional<QString> group = settingsGroup(subKey);
    const std::unique_ptr<QSettings> settings = group ? openProgramSettings() : nullptr;
    if (!settings)
        return {};
    return settings->value(settingsKey(*group, valueName)).toString().toStdString();
}

bool writeRegistryString(const std::string& subKey, const std::string& valueName, const std::string& value)
{
    const std::optional<QString> group = settingsGroup(subKey);
    const std::unique_ptr<QSettings> settings = group ? openProgramSettings() : nullptr;
    if (!settings)
        return false;
    settings->setValue(settingsKey(*group, valueName), QString::fromStdString(value));
    settings->sync();
    return settings->status() == QSettings::NoError;
}
