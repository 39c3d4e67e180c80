#pragma once

#include <QColor>
#include <QString>

// The colour a script command names with up to three texts: three integers are red,
// green and blue; otherwise the first text is a colour name ("red") or a hexadecimal
// colour ("#ff8000"). The invalid colour when neither reads.
QColor parseScriptColor(const QString& first, const QString& second, const QString& third);
