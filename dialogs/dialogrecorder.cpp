#include "dialogs/dialogrecorder.h"

DialogRecorder::DialogRecorder(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogRecorder"));
    setWindowTitle(tr("Live Audio Recorder"));
}

void DialogRecorder::setCompactView(int mode)
{
    if (mode != 1 && mode != 2)
        return;
    const bool compact = mode == 2;
    if (compact == compactView)
        return;
    compactView = compact;
    if (!compactView) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void DialogRecorder::setCompactSize(int width, int height)
{
    if (compactView)
        setFixedSize(width, height);
}
