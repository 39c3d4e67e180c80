#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs act on the widget find gives, once it is visible; polls from the event loop of
// whatever modal menu or dialog runs meanwhile.
inline void whenShown(QObject* context, std::function<QWidget*()> find, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, find, act] {
        QWidget* widget = find();
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start(20);
}
