#include "onboarding/dialoghelp.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

DialogHelp::DialogHelp(QWidget* parent)
    : MyQDialog(parent)
{
    setWindowTitle(tr("Help"));
    auto* text = new QLabel(tr("The user's guide is the README file of the installation."), this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}
