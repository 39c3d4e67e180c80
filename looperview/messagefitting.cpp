/*
 * Shrinks the size by a tenth per step until the wrapped text's measured box fits the area; when
 * no larger size fits, the minimum is returned without being measured.
 */
#include "looperview/messagefitting.h"

#include <QFontMetricsF>

#include <algorithm>

double fittingPointSize(QFont font, const QRectF& area, const QString& text, double pointSize)
{
    double size = std::max(pointSize, minimumMessagePointSize);
    for (; size > minimumMessagePointSize; size = std::max(size * 0.9, minimumMessagePointSize)) {
        font.setPointSizeF(size);
        const QRectF needed = QFontMetricsF(font).boundingRect(area, messageTextFlags, text);
        if (needed.width() <= area.width() && needed.height() <= area.height())
            break;
    }
    return size;
}
