/*
 * Holds the notices of the shipped libraries and shows their licences in a window.
 * showLibraryLicence asks licenceText to join a library's notice with the licence read from the
 * program's resources, then passes the result to showLicenceWindow, or shows a message if nothing
 * could be read. An empty string is the failure signal all along this path.
 */
#include "onboarding/licencewindow.h"

#include "app/custommessagebox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString lgpl21 = QStringLiteral("GNU Lesser General Public License, version 2.1");
const QString lgpl21File = QStringLiteral(":/External/Licences/LGPL-2.1.txt");
const QString lgpl3File = QStringLiteral(":/External/Licences/LGPL-3.txt");
const QString gpl3 = QStringLiteral("GNU General Public License, version 3");
const QString gpl3File = QStringLiteral(":/External/Licences/GPL-3.txt");

// A file that cannot be opened gives the same empty string as an empty file, so callers test
// isEmpty alone.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Built on the first call and kept until the program ends, so references and pointers to its
// entries stay valid. The entries copy the file-level strings above, so do not call this from
// another file's static initialiser, which may run before those strings exist.
const std::vector<ShippedLibrary>& shippedLibraries()
{
    static const std::vector<ShippedLibrary> libraries{
        {QStringLiteral("Qt"), QStringLiteral("Built with the Qt toolkit, version %1.").arg(QString::fromLatin1(qVersion())),
         QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors."),
         QStringLiteral("GNU Lesser General Public License, version 3"),
         lgpl3File},
        {QStringLiteral("SoundTouch"),
         QStringLiteral("Time stretching and pitch shifting use the SoundTouch library."),
         QStringLiteral("Copyright (C) 2001-2020 Olli Parviainen."), lgpl21, lgpl21File},
        {QStringLiteral("LAME"), QStringLiteral("MP3 encoding uses LAME, a project of the LAME team (lame.sourceforge.io)."),
         QStringLiteral("Copyright (C) 1998-2011 The LAME project: Mike Cheng, Mark Taylor and others."), lgpl21,
         lgpl21File},
        {QStringLiteral("mpg123"), QStringLiteral("MP3 decoding uses the mpg123 library."),
         QStringLiteral("Copyright (C) 1995-2021 the mpg123 project."), lgpl21, lgpl21File},
        {QStringLiteral("JACK"), QStringLiteral("Audio and MIDI reach the system through the JACK client library."),
         QStringLiteral("Copyright (C) 2001-2021 Paul Davis, Stephane Letz, Jack O'Quin and others."), lgpl21,
         lgpl21File},
    };
    return libraries;
}

// The match is exact and case-sensitive: "mpg123" is found, "MPG123" gives null.
const ShippedLibrary* shippedLibrary(const QString& name)
{
    for (const ShippedLibrary& library : shippedLibraries()) {
        if (library.name == name)
            return &library;
    }
    return nullptr;
}

QString licenceText(const ShippedLibrary& library)
{
    const QString licence = readResource(library.licenceFile);
    if (licence.isEmpty())
        return QString();
    // One arg call with several strings replaces the markers in a single pass, so a "%1" inside
    // the licence text would stay as it is. Chained calls would treat it as a marker.
    const QString text = QStringLiteral("%1 is distributed under the %2.\n\n%3\n\n%4")
                             .arg(library.name, library.licenceName, library.copyright, licence);
    // LGPL 3 is written as additions to GPL 3, so its text is incomplete without the other. If the
    // GPL cannot be read, the whole result is empty rather than half a licence.
    if (library.licenceFile != lgpl3File)
        return text;
    const QString incorporated = readResource(gpl3File);
    if (incorporated.isEmpty())
        return QString();
    return text
           + QStringLiteral("\n\nThe %1 incorporates the terms of the %2, which follows.\n\n%3")
                 .arg(library.licenceName, gpl3, incorporated);
}

QString rapidXmlLicenceText()
{
    return QStringLiteral(
        "Copyright (c) 2006-2009 Marcin Kalicinski\n\n"
        "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
        "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
        "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, "
        "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, "
        "subject to the following conditions:\n\n"
        "The above copyright notice and this permission notice shall be included in all copies or substantial "
        "portions of the Software.");
}

void showLibraryLicence(QWidget* parent, const ShippedLibrary& library)
{
    const QString title = QStringLiteral("%1 Licence").arg(library.name);
    const QString text = licenceText(library);
    if (text.isEmpty()) {
        showNonModalMessageBox(parent, title,
                               QStringLiteral("Unable to load the %1 licence text.").arg(library.licenceName));
        return;
    }
    showLicenceWindow(parent, title, text);
}

// The window deletes itself when closed, so a caller that keeps the returned pointer should hold
// it in a QPointer.
QDialog* showLicenceWindow(QWidget* parent, const QString& title, const QString& text)
{
    auto* window = new QDialog(parent);
    window->setWindowTitle(title);
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);

    auto* icon = new QLabel(window);
    icon->setPixmap(window->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("licenceText"));
    // Plain text keeps line breaks and angle brackets in the licence from being read as markup.
    browser->setPlainText(text);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QDialog::close);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(row);
    layout->addWidget(buttons);

    window->setMinimumSize(550, 400);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Leaves 80 pixels free, up to 760 x 800: an available area of 1024 x 768 gives 760 x 688. On
    // a very small screen the minimum size above wins.
    window->resize(std::min(available.width() - 80, 760), std::min(available.height() - 80, 800));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
