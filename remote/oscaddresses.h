#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QEvent;
class QObject;
class QWidget;

// The OSC addresses of widgets. A widget takes part when it carries the dynamic
// property "oscAddress", one level of an address; its full addresses are the levels of
// its ancestors that carry it and its own, with the control words of a push button or
// slider and, for a chain strip or mixer strip, the chain's position and name. GUI thread.

// One level: its alternative texts.
using OscAddressLevel = QStringList;

// Appends the widget's levels, its ancestors' first, to levels; hasControl is set when
// the widget or an ancestor gave control words. A null widget adds nothing.
void widgetOscAddresses(const QWidget* widget, QList<OscAddressLevel>& levels, bool& hasControl);
// Every combination of one alternative per level, the first level varying slowest, each
// text led by "/"; empty for no levels.
QStringList expandOscAddressLevels(const QList<OscAddressLevel>& levels);
// The addresses of a widget, through both functions above; empty when it has no
// control words.
QStringList controlOscAddresses(const QWidget* widget);

// The tool-tip handler: for a widget with an "oscAddress", shows its own tip with its
// addresses below "OSC Address:", appends the lines for the message log to logText and
// answers true (the event is taken); false for any other object.
bool showOscAddressToolTip(QObject* object, QEvent* event, QString& logText);

// The first descendant of root of class T, in Qt's child-search order, whose
// "oscAddress" equals address exactly; null when there is none.
QWidget* findWidgetByOscAddress(const QWidget* root, const QString& address, const char* className);
template <typename T>
T* findWidgetByOscAddress(const QWidget* root, const QString& address)
{
    return static_cast<T*>(findWidgetByOscAddress(root, address, T::staticMetaObject.className()));
}

// The first widget under root, in Qt's child-search order, one of whose addresses
// (with or without control words) is the text exactly; null when none has it.
QWidget* findWidgetByFullOscAddress(const QWidget* root, const QString& address);

// The address cut at "/" into its parts as the dispatcher reads them: the first part is
// the empty text before the leading "/", each part trimmed, a "/" between double quotes
// kept, an empty part between two slashes kept and an empty last part dropped.
QList<QByteArray> oscAddressParts(const QString& address);

// A chain's name as addresses write it: every blank an "_".
QString oscChainName(const QString& name);
