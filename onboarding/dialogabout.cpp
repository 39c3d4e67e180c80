/*
 * Builds the About box as one column inside a group box: a heading grid, the release line, the
 * notices and the credit rows. addCredit appends each row to that column and hands back its
 * licence button, if the row has one. A click reaches its handler in one of two ways: through a
 * slot named after the button's object name, or through a lambda connected in the loop over the
 * shipped libraries. The release label stays empty until setReleaseText is called.
 */
#include "onboarding/dialogabout.h"

#include "app/custommessagebox.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/licencewindow.h"
#include "onboarding/onboardingwidgets.h"
#include "onboarding/vendorpages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int creditPointSize = 7;

// The name decides which slot a click reaches: "LAME" gives pushButtonLAMELicenceDetails, which
// matches on_pushButtonLAMELicenceDetails_clicked. Changing the pattern here cuts the two licence
// slots off from their buttons.
QString licenceButtonName(const QString& library)
{
    return QStringLiteral("pushButton%1LicenceDetails").arg(library);
}

} // namespace

DialogAbout::DialogAbout(QWidget* parent)
    : MyQDialog(parent)
{
    setObjectName(QStringLiteral("DialogAbout"));
    setWindowTitle(QStringLiteral("About"));
    resize(428, 417);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    // addCredit fetches this layout from the group box and casts it to QVBoxLayout without a
    // check, so it must stay of that type and be installed before the first credit.
    auto* content = new QVBoxLayout(groupBox);
    auto* head = new QGridLayout;
    head->addWidget(makeLogoButton(groupBox), 0, 0, 2, 1);
    head->addWidget(makeNamedLabel(groupBox, QStringLiteral("label"), QStringLiteral("Cadenzio"), 14, true), 0, 1);
    head->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_4"), QStringLiteral("A Software Looper")), 1, 1);
    head->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_2"), QStringLiteral("by")), 2, 0);
    head->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_3"), QStringLiteral("the Cadenzio developers"), 12),
                    2, 1);
    QLabel* release = makeNamedLabel(groupBox, QStringLiteral("label_5"), QStringLiteral("Release: "), 11);
    release->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(release, 3, 0);
    labelRelease = makeNamedLabel(groupBox, QStringLiteral("labelRelease"), QString(), 11, true);
    head->addWidget(labelRelease, 3, 1);
    content->addLayout(head);
    content->addWidget(makeNamedButton(groupBox, QStringLiteral("pushButton_2"),
                                       QStringLiteral("Check for new release..."), 10));
    content->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_6"),
                                      QStringLiteral("Copyright (C) the Cadenzio developers. All rights reserved.")));
    content->addWidget(makeNamedLabel(groupBox, QStringLiteral("label_7"),
                                      QStringLiteral("VST is a Trademark of Steinberg Media Technology")));
    addCredit(groupBox, QStringLiteral("label_9"), QStringLiteral("XML files are read and written with rapidxml."),
              licenceButtonName(QStringLiteral("RapidXML")));
    // An empty button name leaves this row without a licence button.
    addCredit(groupBox, QStringLiteral("label_10"),
              QStringLiteral("OSC messages are carried by the program's own OSC layer on Qt Network."), QString());
    // LAME's button has its slot; the other libraries show theirs the same way.
    int labelNumber = 11;
    // The lambda below keeps a reference to the list's own element, so the list must outlive the
    // dialog.
    for (const ShippedLibrary& library : shippedLibraries()) {
        // SoundTouch has a fixed label and uses up no number: for LAME, SoundTouch and a third
        // library in that order the labels are label_11, label_8 and label_12.
        const QString labelName = library.name == QStringLiteral("SoundTouch")
                                      ? QStringLiteral("label_8")
                                      : QStringLiteral("label_%1").arg(labelNumber++);
        QPushButton* button = addCredit(groupBox, labelName, library.credit, licenceButtonName(library.name));
        // connectSlotsByName binds the LAME button below; connecting it here as well would show
        // its licence twice for one click.
        if (library.name != QStringLiteral("LAME"))
            connect(button, &QPushButton::clicked, this, [this, &library] { showLibraryLicence(this, library); });
    }
    QDialogButtonBox* buttonBox = makeDialogButtons(this, QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addWidget(buttonBox);
    // Finds children by object name, so it has to run after the buttons exist and carry their
    // names.
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
}

// One credit line, with its "Show licence details" button when it has a licence to show.
QPushButton* DialogAbout::addCredit(QWidget* parent, const QString& labelName, const QString& text,
                                    const QString& buttonName)
{
    auto* row = new QHBoxLayout;
    QLabel* label = makeNamedLabel(parent, labelName, text, creditPointSize);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    QPushButton* button = nullptr;
    if (!buttonName.isEmpty()) {
        button = makeNamedButton(parent, buttonName, QStringLiteral("Show licence details"), creditPointSize);
        row->addWidget(button);
    }
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(row);
    // Null for a row without a button, so a caller that may pass an empty name must test it before
    // connecting.
    return button;
}

void DialogAbout::setReleaseText(const QString& version)
{
    labelRelease->setText(version);
}

QString DialogAbout::releaseText() const
{
    return labelRelease->text();
}

void DialogAbout::on_pushButton_clicked()
{
    openVendorPage(vendorPageAddress(QStringLiteral("/")));
}

void DialogAbout::on_pushButton_2_clicked()
{
    if (mainWindow)
        mainWindow->on_actionCheck_for_new_version_triggered();
}

void DialogAbout::on_pushButtonRapidXMLLicenceDetails_clicked()
{
    showNonModalMessageBox(this, QStringLiteral("Copyright rapidXml"), rapidXmlLicenceText());
}

void DialogAbout::on_pushButtonLAMELicenceDetails_clicked()
{
    // The result is dereferenced untested, so the library list must keep an entry under this exact
    // name; the button itself is made from that entry.
    showLibraryLicence(this, *shippedLibrary(QStringLiteral("LAME")));
}
