/*
 * Buttons that start a script file or run one script command, with their look, stored record and
 * cleanup. The fields are the shared state: record and takeRecord carry the stored ones, and most
 * changes to them show only after applyAppearance. A click leads through run, which collects the
 * ids of the scripts it started for the destructor to stop.
 */
#include "script/myscriptbutton.h"

#include "app/desktophelpers.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/textfunctions.h"
#include "mainwindow/windowtarno2.h"
#include "preferences/widgetstyles.h"
#include "script/myscriptengine.h"
#include "script/scriptloaders.h"

#include <QEvent>
#include <QPalette>

MyScriptButton::MyScriptButton()
    : QPushButton(nullptr)
{
    // Equal minimum and maximum widths fix the width at 65; only the height can vary, from 35 to
    // 65.
    setMinimumSize(65, 35);
    setMaximumSize(65, 65);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // The button filters its own events, so eventFilter sees a tool tip request before QPushButton
    // handles it.
    installEventFilter(this);
    setObjectName(QStringLiteral("scriptButton"));
}

MyScriptButton::~MyScriptButton()
{
    for (const QString& id : std::as_const(startedScriptIds))
        scriptEngine.stopScript(id);
    // Cleared only while the twin still points back here, so a twin paired anew keeps its partner;
    // otherwise applyAppearance could follow a dangling pointer.
    if (twinButton && twinButton->twinButton == this)
        twinButton->twinButton = nullptr;
}

namespace {

void applyOwnAppearance(MyScriptButton* button)
{
    QString tip = button->filename;
    if (!button->description.isEmpty())
        tip += QLatin1Char('\n') + button->description;
    // An invalid QVariant removes the dynamic property, so a button without an address has none.
    button->setProperty("oscAddress", button->oscAddress.isEmpty() ? QVariant() : QVariant(button->oscAddress));
    button->setToolTip(tip);
    if (!button->buttonColor.isEmpty()) {
        const QColor background(QLatin1Char('#') + button->buttonColor);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, background);
        palette.setColor(QPalette::ButtonText, contrastingTextColor(background));
        button->setPalette(palette);
        button->setAutoFillBackground(true);
    }
    if (button->songSpecific)
        setGreenButtonStyle(button);
    else
        clearStyleSheet(button);
    setButtonTextWrapped(button, button->buttonLabel);
}

} // namespace

void MyScriptButton::applyAppearance(MyScriptButton* button, bool alsoTwin)
{
    if (!button)
        return;
    applyOwnAppearance(button);
    // The twin is drawn from its own fields; copySettingsFrom must run first if both are to look
    // alike.
    if (alsoTwin && button->twinButton)
        applyOwnAppearance(button->twinButton);
}

void MyScriptButton::run(MyScriptButton* button)
{
    if (!button)
        return;
    // A song from elsewhere brings its buttons; they run what the song names only once
    // the user trusted the song's folder.
    if (button->songSpecific && !scriptEngine.linkedScriptsAllowed()) {
        logMessage(QStringLiteral("The script button \"%1\" does not run: its song's folder is not trusted")
                       .arg(button->buttonLabel),
                   true);
        return;
    }
    // Nothing joins startedScriptIds on this path, so the destructor stops no script on a
    // command's account.
    if (button->isACommand) {
        executeCommandScript(button->filename, button->arguments, false);
        return;
    }
    const QString scripts = dataFolderPath() + QStringLiteral("/./Scripts");
    const QString id = loadScriptFile(scripts, QString(), button->filename, button->arguments, true, false,
                                      QStringLiteral("Script button"));
    // Each successful click adds an id, and only to the clicked copy: destroying its twin leaves
    // these scripts running.
    if (!id.isEmpty())
        button->startedScriptIds.append(id);
}

void MyScriptButton::writeXmlAttributes(const MyScriptButton* button, XmlDocument& document, XmlNode* element)
{
    writeScriptButtonAttributes(document, element, button->record());
}

ScriptButtonRecord MyScriptButton::record() const
{
    // The braces fill the record by position, so the order here must follow ScriptButtonRecord's
    // members.
    return {buttonLabel, filename, arguments, position, description, oscAddress, buttonColor, otherAttributes};
}

void MyScriptButton::takeRecord(const ScriptButtonRecord& record)
{
    buttonLabel = record.buttonLabel;
    filename = record.filename;
    arguments = record.arguments;
    position = record.position;
    description = record.description;
    oscAddress = record.oscAddress;
    buttonColor = record.buttonColor;
    otherAttributes = record.otherAttributes;
}

void MyScriptButton::setLabel(const QString& text)
{
    buttonLabel = text;
    setButtonTextWrapped(this, text);
}

void MyScriptButton::setColorText(const QString& text)
{
    buttonColor = text;
}

void MyScriptButton::copySettingsFrom(const MyScriptButton& other)
{
    // The record lacks the two flags, so they are copied separately; twinButton, startedScriptIds
    // and inButtonsWindow stay each button's own.
    takeRecord(other.record());
    songSpecific = other.songSpecific;
    isACommand = other.isACommand;
}

bool MyScriptButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && mainWindow)
        return static_cast<QObject*>(mainWindow)->eventFilter(watched, event);
    return false;
}
