#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>

// Counts the paint events of every widget while it lives: by widget with the area they
// painted, by class (a widget deleted meanwhile still counts there) and in all.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            Painted& painted = byWidget[static_cast<QWidget*>(watched)];
            ++painted.count;
            painted.area |= static_cast<QPaintEvent*>(event)->rect();
            ++byClass[QString::fromLatin1(watched->metaObject()->className())];
            ++total;
        }
        return false;
    }

    struct Painted {
        int count = 0;
        QRect area;
    };
    std::map<QWidget*, Painted> byWidget;
    QHash<QString, int> byClass;
    int total = 0;
};
