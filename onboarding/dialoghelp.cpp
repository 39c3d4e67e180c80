/*
 * Lists the vendor's help pages, one row each with a text and a button, above the support address.
 * The constructor creates the rows and binds the buttons by object name; each slot then opens its
 * page through openVendorPage. For the help, FAQ and tutorials rows the path is written twice,
 * once in the row's text and once in the slot, and the two have to agree.
 */
#include "onboarding/dialoghelp.h"

#include "onboarding/onboardingwidgets.h"
#include "onboarding/vendorpages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogHelp::DialogHelp(QWidget* parent)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogHelp"));
    setWindowTitle(QStringLiteral("Help"));
    resize(546, 347);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(groupBox);
    grid->addWidget(makeLogoButton(groupBox), 0, 0, 2, 1);
    grid->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_6"), QStringLiteral("Cadenzio"), 14, true), 0, 1);
    grid->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_7"), QStringLiteral("A Software Looper")), 1, 1);
    // Puts the text across columns 0 and 1 and the button in column 2 of the given row. The
    // button's object name must match one of the slots below, or its click does nothing.
    const auto addPage = [groupBox, grid](int row, const char* label, const QString& text, const char* button,
                                          const QString& buttonText) {
        grid->addWidget(makeNamedLabel(groupBox, QString::fromLatin1(label), text), row, 0, 1, 2);
        grid->addWidget(makeNamedButton(groupBox, QString::fromLatin1(button), buttonText), row, 2);
    };
    addPage(2, "label", QStringLiteral("For help, visit ") + vendorPageShownAddress(QStringLiteral("/help")),
            "gotoHelpButton", QStringLiteral("View Online Help..."));
    addPage(3, "label_2", QStringLiteral("For FAQ, visit ") + vendorPageShownAddress(QStringLiteral("/FAQ")),
            "gotoFAQButton", QStringLiteral("Read FAQ..."));
    addPage(4, "label_4",
            QStringLiteral("For video tutorials, visit ") + vendorPageShownAddress(QStringLiteral("/tutorials")),
            "gotoTutorialsButton", QStringLiteral("Watch Tutorials..."));
    // This row names no address, and its slot takes the target from downloadPageAddress instead of
    // a vendor path.
    addPage(5, "label_8", QStringLiteral("New releases can be downloaded from the download page."),
            "gotoDownloadButton", QStringLiteral("Visit Download Page..."));
    grid->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_5"),
                                   QStringLiteral("For suggestion, feature request or bug report:")),
                    6, 0, 1, 3);
    QLabel* support = makeNamedLabel(groupBox, QStringLiteral("label_3"), supportAddress(), 12);
    // A label's text cannot be selected by default; these flags let the user copy the address by
    // mouse or keyboard.
    support->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                     | Qt::LinksAccessibleByMouse);
    grid->addWidget(support, 7, 0, 1, 3);

    QDialogButtonBox* buttonBox = makeDialogButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(buttonBox);
    // Runs after the rows are built, because it binds only children that already exist.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

void DialogHelp::on_gotoHelpButton_clicked()
{
    openVendorPage(vendorPageAddress(QStringLiteral("/help")));
}

void DialogHelp::on_gotoFAQButton_clicked()
{
    openVendorPage(vendorPageAddress(QStringLiteral("/FAQ")));
}

void DialogHelp::on_gotoTutorialsButton_clicked()
{
    openVendorPage(vendorPageAddress(QStringLiteral("/tutorials")));
}

void DialogHelp::on_gotoDownloadButton_clicked()
{
    openVendorPage(downloadPageAddress());
}
