#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringDecoder>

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

// Qt's reader takes nearly any bytes as settings and its writer would then replace the
// file with the little it understood: a file that is no UTF-8 text, or holds a zero
// byte, is not the program's.
bool looksLikeSettingsText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(content);
    return !decoder.hasError() && !text.contains(QChar(0));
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
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() == QSettings::FormatError || !looksLikeSettingsText(path)) {
        qWarning("The settings file %s cannot be read: it is kept as it is, neither read nor written",
                 qUtf8Printable(path));
        return nullptr;
    }
    return settings;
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
