#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

// The flags a message over the looper view is drawn with: centred, wrapped at blanks.
inline constexpr int messageTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
// The point size at which text, drawn with font and messageTextFlags, fits area: pointSize
// when it does, else the largest smaller one that does (at least minimumMessagePointSize).
// A hint cut at both ends of its box says nothing.
inline constexpr double minimumMessagePointSize = 4.0;
double fittingPointSize(QFont font, const QRectF& area, const QString& text, double pointSize);
