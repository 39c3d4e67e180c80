#include "onboarding/dialogabout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

DialogAbout::DialogAbout(QWidget* parent)
    : MyQDialog(parent)
    , labelVersion(new QLabel(this))
{
    setWindowTitle(tr("About"));
    labelVersion->setObjectName(QStringLiteral("labelVersion"));
    labelVersion->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("Cadenzio"), this);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(16);
    font.setBold(true);
    name->setFont(font);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(labelVersion);
    layout->addWidget(buttons);
}

void DialogAbout::setVersionText(const QString& version)
{
    labelVersion->setText(tr("Version %1").arg(version));
}

QString DialogAbout::versionText() const
{
    return labelVersion->text();
}
