#pragma once

#include "commands/scriptwidgetsfile.h"
#include "files/xmlfile.h"

#include <QPushButton>
#include <QStringList>

#include <cstdint>

// A user script button: a click runs a script file, or one command of the script language
// with its arguments. Every button is one of a pair of twins, one in the main window's
// button panel and one in the Script Buttons window; each change is applied to both.
// Buttons are stored in "MyScriptWidgets.xml". GUI thread.
class MyScriptButton : public QPushButton {
    Q_OBJECT

public:
    // The row of the button: 0 top, 1 middle, 2 bottom; other values belong to no row.
    using Position = int32_t;

    MyScriptButton();
    // Stops the scripts this copy started.
    ~MyScriptButton() override;

    // Tool tip, OSC address property, colours, style and caption from the members; with
    // alsoTwin the twin's too.
    static void applyAppearance(MyScriptButton* button, bool alsoTwin);
    // The click: runs the command line or starts the script file; a started script's id is
    // remembered in startedScriptIds. A song's button runs only while the song's scripts
    // may run.
    static void run(MyScriptButton* button);
    // The ScriptButton element's attributes, in the file's order, then the attributes this
    // build does not know, as they were read.
    static void writeXmlAttributes(const MyScriptButton* button, XmlDocument& document, XmlNode* element);
    // What the file holds of the button, and the button made to hold a record read.
    ScriptButtonRecord record() const;
    void takeRecord(const ScriptButtonRecord& record);

    // Stores the label and shows it at once.
    void setLabel(const QString& text);
    // Stores the colour (six hex digits, no "#"); shown at the next applyAppearance.
    void setColorText(const QString& text);
    // The values a twin takes from its edited copy.
    void copySettingsFrom(const MyScriptButton& other);

    QString buttonLabel = QStringLiteral("Script");
    QString filename;  // the script file, or the command word when isACommand
    QString arguments; // the argument line
    QString oscAddress;
    Position position = 0;
    QString description; // under the file name in the tool tip
    QString buttonColor; // six hex digits without "#"; empty keeps the default look
    bool inButtonsWindow = false;
    bool songSpecific = false;
    bool isACommand = false;
    MyScriptButton* twinButton = nullptr;
    QStringList startedScriptIds;
    // Attributes of the button's element that this build does not read, kept for the writer.
    std::vector<XmlElementCopy::Attribute> otherAttributes;

public Q_SLOTS:
    // Tool tips go to the main window's handler (OSC addresses in the tip).
    bool eventFilter(QObject* watched, QEvent* event) override;
};
