#include "platform/registry.h"

#include <QSettings>
#include <QString>

#include <optional>

namespace {

const QString programKey = QStringLiteral("SOFTWARE\\Cadenzio");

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

std::string readRegistryString(const std::string& subKey, const std::string& valueName)
{
    const std::optional<QString> group = settingsGroup(subKey);
    if (!group)
        return {};
    QSettings settings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio"));
    return settings.value(settingsKey(*group, valueName)).toString().toStdString();
}

bool writeRegistryString(const std::string& subKey, const std::string& valueName, const std::string& value)
{
    const std::optional<QString> group = settingsGroup(subKey);
    if (!group)
        return false;
    QSettings settings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio"));
    settings.setValue(settingsKey(*group, valueName), QString::fromStdString(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
