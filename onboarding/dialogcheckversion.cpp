#include "onboarding/dialogcheckversion.h"

#include "app/programversion.h"
#include "app/textclassification.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/versioncheck.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* makeLabel(QWidget* parent, const QString& name, int pointSize, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The two result lines for a check's outcome.
QPair<QString, QString> resultLines(bool ok, const QByteArray& latest, int errorCode, const QString& running)
{
    if (!ok && errorCode == -2)
        return {QStringLiteral("Could not get latest version from web : wrong format!"), QString()};
    if (!ok)
        return {QStringLiteral("Could not get latest version from web : "),
                QStringLiteral("No internet connexion or server problems! Please try again later!")};
    if (latest == running.toUtf8())
        return {QStringLiteral("Cadenzio is up to date!"), QString()};
    const int runningNumber = versionNumber(running.toStdString());
    const int latestNumber = versionNumber(latest.toStdString());
    if (runningNumber < latestNumber)
        return {QStringLiteral("There is a newer version available!"), QString()};
    if (runningNumber > latestNumber)
        return {QStringLiteral("Your version is newer than the official version."),
                QStringLiteral("You must be someone special!")};
    return {};
}

} // namespace

DialogCheckVersion::DialogCheckVersion(QWidget* parent, QByteArray latestVersion)
    : MyQDialog(parent)
    , labelCurrentVersion(new QLabel(this))
    , labelAvailableVersion(new QLabel(this))
    , labelMessage1(makeLabel(this, QStringLiteral("labelMessage1"), 10, true))
    , labelMessage2(makeLabel(this, QStringLiteral("labelMessage2"), 8, false))
    , checkBoxCheckAtStartUp(new QCheckBox(QStringLiteral("Check for Newer Version at Startup"), this))
{
    setWindowTitle(QStringLiteral("Check for new version"));
    resize(430, 375);
    setAlwaysOnTop(true);
    labelCurrentVersion->setObjectName(QStringLiteral("labelCurrentVersion"));
    labelAvailableVersion->setObjectName(QStringLiteral("labelAvailableVersion"));
    checkBoxCheckAtStartUp->setObjectName(QStringLiteral("checkBoxCheckAtStartUp"));
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* versions = new QFormLayout;
    versions->addRow(QStringLiteral("Your version :"), labelCurrentVersion);
    versions->addRow(QStringLiteral("Latest Version Available:"), labelAvailableVersion);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(labelMessage1);
    layout->addWidget(labelMessage2);
    layout->addWidget(checkBoxCheckAtStartUp);
    layout->addWidget(buttonBox);

    labelCurrentVersion->setText(currentVersionText());
    if (!latestVersion.isEmpty() || !mainWindow) {
        showResult(!latestVersion.isEmpty(), latestVersion, latestVersion.isEmpty() ? -1 : 0);
        return;
    }
    checkForNewerVersion(
        latestVersion, versionCheckQueryOf(*mainWindow, currentVersionText()), this,
        [this](const VersionCheckResult& result) { showResult(result.ok, result.latestVersion, result.errorCode); });
}

bool DialogCheckVersion::isCheckAtStartupChecked() const
{
    return checkBoxCheckAtStartUp->checkState() == Qt::Checked;
}

void DialogCheckVersion::setCheckAtStartupChecked(bool checked)
{
    checkBoxCheckAtStartUp->setChecked(checked);
}

void DialogCheckVersion::showResult(bool ok, const QByteArray& latestVersion, int errorCode)
{
    const auto [first, second] = resultLines(ok, latestVersion, errorCode, currentVersionText());
    labelAvailableVersion->setText(QString::fromUtf8(latestVersion));
    labelMessage1->setText(first);
    labelMessage2->setText(second);
}
