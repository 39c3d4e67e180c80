/*
 * Shows the running version next to the latest one and says in words how they compare. The
 * constructor builds the labels, fills in the running version and then starts the check; the
 * result comes back through a callback to showResult. There resultLines picks the two message
 * lines from the error code or from comparing the versions, while shownAnswer shortens the
 * received text for display. The startup check box is only a value held here, read and set through
 * its two accessors.
 */
#include "onboarding/dialogcheckversion.h"

#include "app/programversion.h"
#include "app/textclassification.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/onboardingwidgets.h"
#include "onboarding/vendorpages.h"
#include "onboarding/versioncheck.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The two result lines for a check's outcome.
QPair<QString, QString> resultLines(bool ok, const QByteArray& latest, int errorCode, const QString& running)
{
    // The two failures with a code of their own are tested first, since the plain !ok branch
    // further down would catch them too and give the general connection message.
    if (!ok && errorCode == versionCheckWithoutAddress)
        return {QStringLiteral("Could not get latest version from web : "),
                QStringLiteral("No address is configured for the version check.")};
    if (!ok && errorCode == -2)
        return {QStringLiteral("Could not get latest version from web : wrong format!"), QString()};
    if (!ok)
        return {QStringLiteral("Could not get latest version from web : "),
                QStringLiteral("No internet connexion or server problems! Please try again later!")};
    // Identical text settles the matter without parsing. Only differing texts are turned into
    // numbers, so that order is judged by value and not by spelling.
    if (latest == running.toUtf8())
        return {QStringLiteral("Cadenzio is up to date!"), QString()};
    const VersionNumber runningNumber = versionNumber(running.toStdString());
    const VersionNumber latestNumber = versionNumber(latest.toStdString());
    if (runningNumber < latestNumber)
        return {QStringLiteral("There is a newer version available!"), QString()};
    if (runningNumber > latestNumber)
        return {QStringLiteral("Your version is newer than the official version."),
                QStringLiteral("You must be someone special!")};
    // Reached when the texts differ but neither number is greater; both message labels then stay
    // blank.
    return {};
}

// The most characters of the server's answer the dialog shows: a version has ten.
constexpr qsizetype longestShownAnswer = 40;

// The answer as one line of at most longestShownAnswer characters, an ellipsis telling
// that more came: an error page or a flood must not stretch the dialog.
QString shownAnswer(const QByteArray& answer)
{
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // space, so the length is measured on the single line.
    const QString line = QString::fromUtf8(answer).simplified();
    if (line.size() <= longestShownAnswer)
        return line;
    // The ellipsis takes one of the 40 places: 40 characters pass unchanged, 41 become the first
    // 39 and the ellipsis.
    return line.left(longestShownAnswer - 1) + QChar(0x2026);
}

} // namespace

DialogCheckVersion::DialogCheckVersion(QWidget* parent, QByteArray latestVersion)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogCheckVersion"));
    setWindowTitle(QStringLiteral("Check for new version"));
    resize(430, 375);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(groupBox);
    grid->addWidget(makeLogoButton(groupBox), 0, 0, 2, 1);
    grid->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_6"), QStringLiteral("Cadenzio"), 14, true), 0, 1);
    grid->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_7"), QStringLiteral("A Software Looper")), 1, 1);
    const auto addRow = [groupBox, grid](int row, const char* captionName, const QString& caption,
                                         const char* valueName) {
        QLabel* captionLabel = makeNamedLabel(groupBox, QString::fromLatin1(captionName), caption);
        captionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(captionLabel, row, 0);
        QLabel* value = makeNamedLabel(groupBox, QString::fromLatin1(valueName), QString());
        // The server's bytes are shown as they are, never as rich text.
        value->setTextFormat(Qt::PlainText);
        grid->addWidget(value, row, 1);
        return value;
    };
    labelCurrentVersion = addRow(2, "label", QStringLiteral("Your version :"), "labelCurrentVersion");
    labelAvailableVersion = addRow(3, "label_3", QStringLiteral("Latest Version Available:"), "labelAvailableVersion");
    labelMessage1 = makeNamedLabel(groupBox, QStringLiteral("labelMessage1"), QString(), 10, true);
    labelMessage2 = makeNamedLabel(groupBox, QStringLiteral("labelMessage2"), QString(), 8);
    for (QLabel* message : {labelMessage1, labelMessage2}) {
        message->setAlignment(Qt::AlignCenter);
        message->setTextFormat(Qt::PlainText);
    }
    grid->addWidget(labelMessage1, 4, 0, 1, 2);
    grid->addWidget(labelMessage2, 5, 0, 1, 2);

    auto* download = makeNamedButton(this, QStringLiteral("pushButtonShowDownloadPage"),
                                     QStringLiteral("Visit Download Page..."));
    checkBoxCheckAtStartUp = new QCheckBox(QStringLiteral("Check for Newer Version at Startup"), this);
    checkBoxCheckAtStartUp->setObjectName(QStringLiteral("checkBoxCheckAtStartUp"));
    QDialogButtonBox* buttonBox = makeDialogButtons(this, QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(download);
    layout->addWidget(checkBoxCheckAtStartUp);
    layout->addWidget(buttonBox);
    // Binds the download button to its slot through its object name, so both names must change
    // together.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);

    labelCurrentVersion->setText(currentVersionText());
    VersionCheckQuery query;
    query.userVersion = currentVersionText();
    // The main window's query replaces the whole default one; without a main window the query
    // carries just the running version.
    if (mainWindow)
        query = versionCheckQueryOf(*mainWindow, query.userVersion);
    // Started last because showResult writes to the labels created above, which must exist even if
    // the answer comes at once.
    checkForNewerVersion(latestVersion, query, this, [this](const VersionCheckResult& result) {
        showResult(result.ok, result.latestVersion, result.errorCode);
    });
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
    // The comparison gets the bytes as received and only the label gets the shortened text; a cut
    // answer would be compared wrongly.
    const auto [first, second] = resultLines(ok, latestVersion, errorCode, currentVersionText());
    labelAvailableVersion->setText(shownAnswer(latestVersion));
    labelMessage1->setText(first);
    labelMessage2->setText(second);
}

void DialogCheckVersion::on_pushButtonShowDownloadPage_clicked()
{
    // This dialog stays above other windows, so it is minimized together with the main window
    // before the browser opens; otherwise it would cover the page.
    showMinimized();
    if (mainWindow)
        mainWindow->showMinimized();
    openVendorPage(downloadPageAddress());
}
