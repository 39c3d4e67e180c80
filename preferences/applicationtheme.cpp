#include "preferences/applicationtheme.h"

#include "app/filehelpers.h"
#include "preferences/scrollbarhandlecolorstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QXmlStreamReader>

QPalette applicationPalette;

namespace {

const char* const themeStyleSheet = "QToolTip { color: #ffffff; background-color: #4E4E4E; border: 1px solid white; }"
                                    "QPushButton:checked { background-color: #662200;  }"
                                    "QPushButton:disabled { color: #666666;  }";

void fillDarkPalette(QPalette& palette)
{
    const QColor window(53, 53, 53);
    const QColor link(26, 116, 224);
    const QColor blue(0, 0, 255);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(53, 255, 53));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::Highlight, link);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Light, blue);
    palette.setColor(QPalette::Shadow, blue);
    palette.setColor(QPalette::LinkVisited, blue);
    palette.setColor(QPalette::NoRole, blue);
    // Disabled texts are grey: the style etches them in the Light colour, which would paint
    // a disabled menu entry in the blue of a link.
    const QColor disabledText(128, 128, 128);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
}

} // namespace

void applyApplicationTheme(QApplication* application)
{
    application->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* style = new ScrollBarHandleColorStyle(application->style());
    style->handleColor = QColor(QStringLiteral("#555555"));
    application->setStyle(style);
    fillDarkPalette(applicationPalette);
    application->setPalette(applicationPalette);
    application->setStyleSheet(QString::fromLatin1(themeStyleSheet));
}

QString loadStyleSheetFromXml(QApplication* application, const QString& path)
{
    if (!application) {
        qDebug("Invalid QApplication pointer.");
        return QString();
    }
    // The guards of every configuration file (logged): a regular file (a FIFO in its place
    // is never waited on) of sane size, nested no deeper than the XML reader allows.
    QByteArray text;
    if (readXmlText(path.toStdString(), text, configurationFileBytes) != XmlFileState::Parsed)
        return QString();
    QXmlStreamReader xml(text);
    QString styleSheet;
    while (!xml.atEnd() && !xml.hasError()) {
        // Only the token right after the start tag counts; a later "content" replaces it.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("content")
            && xml.readNext() == QXmlStreamReader::Characters)
            styleSheet = xml.text().toString();
    }
    if (xml.hasError()) {
        qDebug("Error parsing XML: %s", qUtf8Printable(xml.errorString()));
        return QString();
    }
    application->setStyleSheet(styleSheet);
    return styleSheet;
}
