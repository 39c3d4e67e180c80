/*
 * Holds separate searches over widgets, QML views and QML items. Widget matches are collected in
 * full before the first or last is picked, views are walked from either end until one fits, and
 * items are searched recursively with the nearest enclosing button handed down.
 */
#include "onboarding/tutorialsearch.h"

#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QWidget>

namespace {

QWidget* pick(const QList<QWidget*>& found, bool takeFirst)
{
    if (found.isEmpty())
        return nullptr;
    return takeFirst ? found.first() : found.last();
}

} // namespace

QWidget* findObjectByName(QObject* container, const QString& name, bool takeFirst)
{
    if (name.isEmpty() || !container)
        return nullptr;
    // Needs its own test because findChildren returns descendants and never the container itself.
    if (mainWindow && name == mainWindow->objectName())
        return mainWindow;
    return pick(container->findChildren<QWidget*>(name, Qt::FindChildrenRecursively), takeFirst);
}

QWidget* findTopLevelWidgetByName(const QString& name, bool takeFirst)
{
    if (name.isEmpty())
        return nullptr;
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            found.append(widget);
    }
    return pick(found, takeFirst);
}

QQuickView* findQuickViewByTitle(const QString& titlePart, bool fromEnd)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        auto* view = qobject_cast<QQuickView*>(windows.at(fromEnd ? windows.size() - 1 - i : i));
        // An empty titlePart is contained in any title, so it selects the first QML view reached.
        if (view && view->title().contains(titlePart, Qt::CaseInsensitive))
            return view;
    }
    return nullptr;
}

QObject* findQmlButtonByText(QQuickItem* item, const QString& text, QObject* enclosingButton)
{
    if (!item)
        return nullptr;
    // A nested button replaces the outer one, so a text is credited to the innermost button around
    // it. A text met before any button does not end the search.
    if (item->property("cdzItemType").toString() == QStringLiteral("button"))
        enclosingButton = item;
    const QVariant shown = item->property("text");
    if (shown.isValid() && shown.toString().contains(text, Qt::CaseInsensitive) && enclosingButton)
        return enclosingButton;
    for (QQuickItem* child : item->childItems()) {
        if (QObject* found = findQmlButtonByText(child, text, enclosingButton))
            return found;
    }
    return nullptr;
}
