#include "script/scriptfiledialog.h"

#include "app/windowstacking.h"

#include <QFileDialog>
#include <QFileInfo>

QString openScriptFileDialog(QWidget* dialog, const QString& currentText)
{
    const QFileInfo current(currentText);
    const QString start = currentText.isEmpty() ? QString() : current.absoluteFilePath();
    suspendAlwaysOnTop();
    const QString chosen = QFileDialog::getOpenFileName(dialog, QStringLiteral("Open script File"), start);
    restoreAlwaysOnTop();
    return chosen;
}
