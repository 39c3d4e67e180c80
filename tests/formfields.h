#pragma once

#include <QTest>
#include <QWidget>

// The widget of a dialog's form by its object name; a test that names one the form lacks
// stops there.
template <typename Widget>
Widget* field(QWidget& dialog, const char* name)
{
    Widget* widget = dialog.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("the form has no %s", name);
    return widget;
}
