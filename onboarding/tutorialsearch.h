#pragma once

#include <QString>

class QObject;
class QQuickItem;
class QQuickView;
class QWidget;

// Finding a tutorial step's target in the running program by object names and, on QML
// control surfaces, by visible texts. Every comparison of object names is exact. Null
// when nothing fits. GUI thread.

// The widget of that name among the container's descendants (depth first, Qt's child
// order): the first one or the last. The main window's own name gives the main window
// whatever the container.
QWidget* findObjectByName(QObject* container, const QString& name, bool takeFirst);

// The application's top-level widget of that name: the first one or the last.
QWidget* findTopLevelWidgetByName(const QString& name, bool takeFirst);

// The first QML view whose title contains titlePart (in any letter case), walking the
// application's top-level windows from the last when fromEnd is set.
QQuickView* findQuickViewByTitle(const QString& titlePart, bool fromEnd);

// The QML button (an item whose "cdzItemType" is "button") that shows text, in any letter
// case, on itself or on any item inside it; searched depth first from item.
QObject* findQmlButtonByText(QQuickItem* item, const QString& text, QObject* enclosingButton = nullptr);
