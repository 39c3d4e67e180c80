/*
 * Turns OSC messages and their arguments into text, and separately decides which lines reach the
 * message log. oscMessageLine builds a line, taking each argument's type and text from
 * oscValueToText, but does not log it. logMessageFiltered does the logging, after checking the
 * main window's settings through linePasses.
 */
#include "remote/oscmonitor.h"

#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"
#include "platform/osc/qoscmessage.h"
#include "remote/myoscconnection.h"

namespace {

bool linePasses(const WindowTarno2& window, const QString& text, bool isError)
{
    // Each kind of line has its own switch: errors are stopped by hideErrorAndUnknown, other lines
    // by showErrorOrUnknownOnly. With both set, nothing passes.
    if (isError ? window.hideErrorAndUnknown : window.showErrorOrUnknownOnly)
        return false;
    const QString line = text.toLower();
    // Each filter is one piece of text, not a list of words, and an empty one is off. A line must
    // pass both: with "fader" to include and "mute" to exclude, "/fader/mute" is dropped.
    if (!window.oscFilterInc.isEmpty() && !line.contains(window.oscFilterInc.toLower()))
        return false;
    return window.oscFilterExcl.isEmpty() || !line.contains(window.oscFilterExcl.toLower());
}

QString shortestReal(double value)
{
    // %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", while 1234567
    // becomes "1.23457e+06".
    return QString::asprintf("%g", value);
}

} // namespace

void logMessageFiltered(const QString& text, bool isError)
{
    // Without a main window there are no settings to ask, and the line is dropped.
    if (mainWindow && mainWindow->showOscMessages && linePasses(*mainWindow, text, isError))
        logMessage(text, isError);
}

QString withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        // This category covers tabs as well as line breaks; invisible format characters, such as
        // the zero-width space, are another category and stay.
        if (character.category() != QChar::Other_Control)
            kept.append(character);
    }
    return kept;
}

void oscValueToText(const QOscValue& value, QString& typeName, QString& text)
{
    // Each case sets both texts and returns, so only a type not listed here reaches the "Unknown"
    // lines at the end.
    switch (value.type()) {
    case QOscValue::Type::Blob:
        typeName = QStringLiteral("Blob");
        text = withoutControlCharacters(value.toString());
        return;
    case QOscValue::Type::Char:
        typeName = QStringLiteral("Char");
        text = withoutControlCharacters(value.toString());
        return;
    case QOscValue::Type::Color:
        typeName = QStringLiteral("Color");
        // The colour is shown as #rrggbb, without its alpha.
        text = value.toColor().name();
        return;
    case QOscValue::Type::Float32:
        typeName = QStringLiteral("Float32");
        // The float is widened to double, but six digits hide the widening: 0.1f shows as "0.1",
        // not as 0.100000001490116.
        text = shortestReal(value.toFloat());
        return;
    case QOscValue::Type::Float64:
        typeName = QStringLiteral("Float64");
        text = shortestReal(value.toDouble());
        return;
    case QOscValue::Type::Int32:
        typeName = QStringLiteral("Int32");
        text = QString::number(value.toInt());
        return;
    case QOscValue::Type::Int64:
        typeName = QStringLiteral("Int64");
        text = QString::number(value.toInt64());
        return;
    case QOscValue::Type::True:
        typeName = QStringLiteral("True");
        text = QStringLiteral("true");
        return;
    case QOscValue::Type::False:
        typeName = QStringLiteral("False");
        text = QStringLiteral("false");
        return;
    case QOscValue::Type::Nil:
        typeName = QStringLiteral("Nil");
        text = QStringLiteral("nil");
        return;
    case QOscValue::Type::Infinitum:
        typeName = QStringLiteral("Infinitum");
        text = QStringLiteral("infinitum");
        return;
    case QOscValue::Type::Midi: {
        typeName = QStringLiteral("MIDI");
        // The bytes are shown in decimal: 0x90 0x3C 0x64 0x00 gives "144 60 100 0".
        const std::array<uint8_t, 4> bytes = value.toMidi();
        text =
            QStringLiteral("%1 %2 %3 %4").arg(int(bytes[0])).arg(int(bytes[1])).arg(int(bytes[2])).arg(int(bytes[3]));
        return;
    }
    case QOscValue::Type::String:
        typeName = QStringLiteral("String");
        text = withoutControlCharacters(value.toString());
        return;
    case QOscValue::Type::Symbol:
        typeName = QStringLiteral("Symbol");
        text = withoutControlCharacters(value.toString());
        return;
    case QOscValue::Type::TimeTag:
        typeName = QStringLiteral("TimeTag");
        text = value.toDateTime().toString();
        return;
    }
    typeName = QStringLiteral("Unknown");
    text = QStringLiteral("unknown");
}

QString oscMessageLine(MyOscConnection* connection, bool outgoing, const QOscMessage& message, bool hideAddress)
{
    QString line = outgoing ? QStringLiteral("OUT |") : QStringLiteral("IN |");
    if (connection) {
        line += QStringLiteral(" (") + connection->name + QLatin1Char(')');
        // Only the receiving end is shown with a port: the remote port for an outgoing message,
        // the local one for an incoming message.
        if (!hideAddress && outgoing) {
            line += QStringLiteral(" FROM(%1) TO(%2:%3)")
                        .arg(connection->localAddr(), connection->remoteAddr())
                        .arg(connection->remotePort());
        } else if (!hideAddress) {
            // The configured remote, not the datagram's sender.
            line += QStringLiteral(" FROM(%1) TO(%2:%3)")
                        .arg(connection->remoteAddr(), connection->localAddr())
                        .arg(connection->localPort());
        }
    }
    // The address of an incoming message is the peer's text as well, so a line break in it must
    // not split the log line.
    line += QStringLiteral(" ADDRESS(") + withoutControlCharacters(message.pattern()) + QLatin1Char(')');
    for (const QOscValue& value : message.arguments()) {
        QString typeName;
        QString text;
        oscValueToText(value, typeName, text);
        // With the addresses hidden, an incoming /play with the integer 1 on a connection named
        // Desk gives "IN | (Desk) ADDRESS(/play) Int32(1)".
        line += QLatin1Char(' ') + typeName + QLatin1Char('(') + text + QLatin1Char(')');
    }
    return line;
}
