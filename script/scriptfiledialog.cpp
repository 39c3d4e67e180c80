#include "script/scriptfiledialog.h"

#include "app/filehelpers.h"
#include "app/windowstacking.h"

#include <QFileDialog>

QString openScriptFileDialog(QWidget* dialog, const QString& currentText)
{
    const QString start = inDataFolder(currentText.isEmpty() ? QStringLiteral(".") : currentText);
    suspendAlwaysOnTop();
    const QString chosen = QFileDialog::getOpenFileName(dialog, QStringLiteral("Open script File"), start);
    restoreAlwaysOnTop();
    return chosen;
}
