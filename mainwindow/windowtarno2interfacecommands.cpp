// The window's parts the interface commands reach: the log console's font, the shown
// playlist, widgets by OSC address.
#include "mainwindow/windowtarno2.h"

#include "mainwindow/windowtarno2form.h"
#include "remote/oscaddresses.h"

#include <QFont>
#include <QFontInfo>
#include <QTreeWidget>

// A family the console does not have leaves its font; an empty one restores its own.
void WindowTarno2::setLogConsoleFont(const QString& family, int pointSize)
{
    if (family.isEmpty()) {
        errorConsole.resetFont();
        return;
    }
    QFont font = this->font();
    font.setFamily(family);
    if (pointSize >= 2)
        font.setPointSize(pointSize);
    if (QFontInfo(font).family() == family)
        errorConsole.setConsoleFont(font);
}

int WindowTarno2::playlistSongCount() const
{
    return ui && ui->onePlayListTree ? ui->onePlayListTree->topLevelItemCount() : 0;
}

// --- Widgets by OSC address ---

bool WindowTarno2::hideWidgetByName(const QString& address)
{
    QWidget* widget = findWidgetByFullOscAddress(this, address);
    if (widget)
        widget->hide();
    return widget;
}

bool WindowTarno2::showWidgetByName(const QString& address)
{
    QWidget* widget = findWidgetByFullOscAddress(this, address);
    if (widget)
        widget->show();
    return widget;
}
