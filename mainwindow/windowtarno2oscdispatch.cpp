// Incoming OSC messages: the address selects a root widget (the window, a chain strip or
// its mixer strip, a panel of the window) and a rule within it: a script command whose
// answers go back to the connection's remote, a push button clicked or set, a slider
// moved. GUI thread, from the connections' signals, which come one event per message: a
// command that opens a modal dialog leaves the next messages served from its event loop.
#include "mainwindow/windowtarno2.h"

#include "app/callerpermission.h"
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "app/numberfunctions.h"
#include "commands/commanddispatcher.h"
#include "engine/fxchain.h"
#include "platform/osc/qoscbundle.h"
#include "platform/osc/qoscmessage.h"
#include "remote/myoscconnection.h"
#include "remote/oscaddresses.h"
#include "remote/oscmonitor.h"
#include "script/myscriptaction.h"
#include "script/myscriptbutton.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The whole text as a decimal real number ("0.7", "-6", "1e3"); false for anything else,
// "inf" and "nan" included.
bool readDecimalReal(const QByteArray& text, double& value)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// Argument 0 of a button or slider message as a number: a String counts when it is a
// whole decimal integer, kinds that carry no number give 0.
double oscControlNumber(const QOscValue& value)
{
    switch (value.type()) {
    case QOscValue::Type::Int32:
    case QOscValue::Type::Int64:
    case QOscValue::Type::Float32:
    case QOscValue::Type::Float64:
    case QOscValue::Type::True:
    case QOscValue::Type::False:
        return value.toDouble();
    case QOscValue::Type::String: {
        bool ok = false;
        const int number = value.toBytes().toInt(&ok, 10);
        return ok ? number : 0;
    }
    default:
        return 0;
    }
}

// Argument index of a command from an OSC argument: texts keep their text and read as a
// number when the whole text is one; numbers are taken as 32-bit floats and written
// with 6 significant digits; booleans are 1 and 0; other kinds are empty.
void setActionArgument(MyScriptAction& action, int index, const QOscValue& value)
{
    QByteArray text;
    float number = 0.0f;
    bool isNumber = false;
    switch (value.type()) {
    case QOscValue::Type::String: {
        text = value.toBytes();
        double read = 0.0;
        isNumber = readDecimalReal(text, read);
        number = isNumber ? float(read) : 0.0f;
        break;
    }
    case QOscValue::Type::Int32:
    case QOscValue::Type::Int64:
    case QOscValue::Type::Float32:
    case QOscValue::Type::Float64:
        number = value.toFloat();
        text = QByteArray::number(double(number), 'g', 6);
        isNumber = true;
        break;
    case QOscValue::Type::True:
    case QOscValue::Type::False:
        number = value.toBool() ? 1.0f : 0.0f;
        text = value.toBool() ? "1" : "0";
        isNumber = true;
        break;
    default:
        break;
    }
    action.arguments[index] = text;
    action.values[index] = number;
    action.isNumber[index] = isNumber;
    action.argumentCount = index + 1;
    qDebug("String message received = [%s] [%f]", text.constData(), double(number));
}

bool isChainForm(const QByteArray& level)
{
    return level == "track" || level == "chain" || level == "pchain";
}

} // namespace

void WindowTarno2::dispatchOscMessage(const QOscMessage& message)
{
    // The connection emits from an event posted to itself, so the sender is alive here;
    // what it had still queued is dropped with it when it is deleted.
    auto* connection = qobject_cast<MyOscConnection*>(sender());
    // A connection whose receive port was taken is heard from again only once an edit
    // makes it active.
    if ((connection && !connection->active) || !message.isValid())
        return;
    logOscMessage(connection, false, message);
    // What it runs, however deep in a message box's loop, counts as this connection's.
    const QObject* const outerConnection = std::exchange(servedOscConnection, connection);
    const auto restore = qScopeGuard([&] { servedOscConnection = outerConnection; });
    const QList<QByteArray> parts = oscAddressParts(message.pattern());
    const qsizetype n = parts.size();
    if (n >= 3 && processOscMessage(this, parts, parts[1], parts[2], message))
        return;
    if (n >= 2 && isChainForm(parts[1])) {
        if (n >= 5 && processChainOscMessage(parts, message))
            return;
    } else if (n >= 4 && processPanelOscMessage(parts, message)) {
        return;
    }
    logMessageFiltered(QStringLiteral("Unknown OSC Address: ") + withoutControlCharacters(message.pattern()), true);
}

void WindowTarno2::dispatchOscBundle(const QOscBundle&)
{
    qDebug("WindowTarno2::dispatchOscBundle Please implement");
}

bool WindowTarno2::processOscMessage(QWidget* root, const QList<QByteArray>& parts, const QByteArray& level1,
                                     const QByteArray& level2, const QOscMessage& message)
{
    const qsizetype n = parts.size();
    if (level1 == "script")
        return processScriptOscMessage(root, parts, level2, message);
    if (n >= 2 && parts[n - 2] == "script")
        return processScriptOscMessage(root, parts, parts[n - 1], message);
    if (level1 == "buttonClick")
        return processButtonOscMessage(root, level2, message, false);
    if (level1 == "buttonState")
        return processButtonOscMessage(root, level2, message, true);
    if (n >= 3 && parts[n - 3] == "slider")
        return processSliderOscMessage(root, parts[n - 1], parts[n - 2], message);
    if (level1 == "slider")
        return processSliderOscMessage(root, level2, QByteArray(), message);
    return false;
}

bool WindowTarno2::processScriptOscMessage(QWidget*, const QList<QByteArray>& parts, const QByteArray& command,
                                           const QOscMessage& message)
{
    // A command may open a dialog during which the connection is deleted (the Preferences'
    // Delete): the answers then go nowhere.
    const QPointer<MyOscConnection> connection(qobject_cast<MyOscConnection*>(sender()));
    const QString source = QStringLiteral("OSC message");
    MyScriptAction action;
    const bool addCommand = action.parseCommandName(command, source, 1, true);
    for (qsizetype i = 0; i < message.count(); ++i) {
        if (i == MyScriptAction::maxArguments) {
            logMessage(QStringLiteral("Too many arguments: %1. Maximum allowed is %2")
                           .arg(withoutControlCharacters(message.pattern()))
                           .arg(MyScriptAction::maxArguments),
                       true);
            break;
        }
        setActionArgument(action, int(i), message.at(i));
    }
    qDebug("msa.action = %d, addCommand = %d", action.code, int(addCommand));
    ScriptVariableList variables;
    if (!executeOscAction(variables, parts, &action, oscSenderMayRunPrivileged()))
        return false;
    qDebug("myVariableVector.size() = %d", int(variables.size()));
    if (connection.isNull())
        return true;
    // Answers go to the connection's configured remote, never to where a datagram came from.
    for (const MyAlias& variable : variables) {
        QOscMessage reply(variable.variable);
        reply.append(QOscValue::string(variable.replacement));
        connection->send(reply);
        logOscMessage(connection, true, reply);
    }
    return true;
}

// A script button that loads a script file loads a script, which a connection without the
// permission may not. One that runs a command runs it with the connection's permission
// (processButtonOscMessage), judged as it runs, its variables read.
bool WindowTarno2::oscClickIsRefused(const QPushButton* button) const
{
    const auto* scriptButton = qobject_cast<const MyScriptButton*>(button);
    if (!scriptButton || scriptButton->isACommand || oscSenderMayRunPrivileged())
        return false;
    logMessage(QStringLiteral("OSC: the script button %1 is refused: its connection may not run programs, load or "
                              "name scripts, songs or chains, write files or change settings")
                   .arg(scriptButton->buttonLabel),
               true);
    return true;
}

bool WindowTarno2::oscSenderMayRunPrivileged() const
{
    const auto* connection = qobject_cast<const MyOscConnection*>(sender());
    return connection && connection->allowPrivilegedCommands;
}

bool WindowTarno2::processButtonOscMessage(QWidget* root, const QByteArray& address, const QOscMessage& message,
                                           bool setState)
{
    auto* button = findWidgetByOscAddress<QPushButton>(root, QString::fromUtf8(address));
    if (!button)
        return false;
    if (oscClickIsRefused(button))
        return true;
    // What the click starts, now or later (a script button's command), acts with the
    // connection's permission.
    const CallerPermissionScope permission(oscSenderMayRunPrivileged(), PermissionSource::caller);
    if (!setState || !button->isCheckable()) {
        button->click();
        return true;
    }
    if (message.count() == 0)
        return false;
    const double number = oscControlNumber(message.at(0));
    const bool wanted = number != 0.0; // a NaN too
    if (button->isChecked() != wanted)
        button->click();
    return true;
}

bool WindowTarno2::processSliderOscMessage(QWidget* root, const QByteArray& address, const QByteArray& mode,
                                           const QOscMessage& message)
{
    const QString name = QString::fromUtf8(address);
    auto* volumeSlider = findWidgetByOscAddress<MyVolumeSlider>(root, name);
    QSlider* slider = volumeSlider ? volumeSlider : findWidgetByOscAddress<QSlider>(root, name);
    if (!slider || message.count() == 0)
        return false;
    double x = oscControlNumber(message.at(0));
    const bool dbMode = (message.count() > 1 && message.at(1).toString() == QLatin1String("db")) || mode == "db";
    if (dbMode)
        x = dbToGain(x);
    const bool valueMode = !dbMode && mode == "value";
    if (!std::isfinite(x)) {
        logMessage(QStringLiteral("OSC: %1 is refused: its value is no finite number")
                       .arg(withoutControlCharacters(message.pattern())),
                   true);
        return true;
    }
    if (volumeSlider && !valueMode) {
        volumeSlider->setGain(float(std::clamp(x, 0.0, double(MyVolumeSlider::maxGain()))));
        Q_EMIT volumeSlider->actionTriggered(0);
        return true;
    }
    const float range = float(slider->maximum() - slider->minimum());
    const float position =
        std::clamp(float(slider->minimum()) + range * float(x), float(slider->minimum()), float(slider->maximum()));
    slider->setValue(int(position));
    // The slider's own value goes out: what it holds, not what was asked.
    Q_EMIT slider->sliderMoved(slider->value());
    Q_EMIT slider->valueChanged(slider->value());
    Q_EMIT slider->actionTriggered(0);
    return true;
}

ChainWidget* WindowTarno2::oscChainStrip(const QByteArray& kind, const QByteArray& chainText) const
{
    const std::vector<FxChain*>& chains = kind == "pchain" ? persistentChains : songChains;
    bool isPosition = false;
    const int position = chainText.toInt(&isPosition, 10);
    if (!isPosition || position < 1)
        return findChainEntryByName(chains, QString::fromUtf8(chainText), true);
    if (size_t(position) > chains.size())
        return nullptr;
    // The walk gives up at the first chain without a strip, as the name's walk does.
    for (int i = 0; i < position; ++i) {
        if (!chains[size_t(i)]->chainWidget)
            return nullptr;
    }
    return chains[size_t(position - 1)]->chainWidget;
}

bool WindowTarno2::processChainOscMessage(const QList<QByteArray>& parts, const QOscMessage& message)
{
    ChainWidget* strip = oscChainStrip(parts[1], parts[2]);
    if (!strip)
        return false;
    if (processOscMessage(strip, parts, parts[3], parts[4], message))
        return true;
    return strip->consoleWidget && processOscMessage(strip->consoleWidget, parts, parts[3], parts[4], message);
}

// The panel's own address is its first level (/scriptWidget/buttonClick/b1,
// /toolFrame/buttonClick/undo), so the addresses tool tips list are the ones served.
bool WindowTarno2::processPanelOscMessage(const QList<QByteArray>& parts, const QOscMessage& message)
{
    QWidget* panel = findWidgetByOscAddress<QWidget>(this, QString::fromUtf8(parts[1]));
    if (!panel || qobject_cast<QAbstractButton*>(panel) || qobject_cast<QAbstractSlider*>(panel))
        return false;
    return processOscMessage(panel, parts, parts[2], parts[3], message);
}
