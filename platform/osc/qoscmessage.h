#pragma once

#include "platform/osc/qoscvalue.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One OSC 1.0 message: an address pattern and its arguments. A message is valid when
// its address is not empty and reads as a pattern (its brackets and braces close).
class QOscMessage {
public:
    QOscMessage() = default;
    explicit QOscMessage(const QString& pattern);

    QString pattern() const { return address; }
    void setPattern(const QString& pattern) { address = pattern; }
    bool isValid() const;

    void append(const QOscValue& value) { values.append(value); }
    qsizetype count() const { return values.size(); }
    // The argument at index; Nil past the end.
    QOscValue at(qsizetype index) const { return index >= 0 && index < values.size() ? values[index] : QOscValue(); }
    const QList<QOscValue>& arguments() const { return values; }

    // The packet as it travels: padded address, type tags, arguments in network order.
    QByteArray package() const;
    // Reads one message packet; false (message untouched) for a packet that is no valid
    // message: truncated, misaligned, an unknown type tag, arrays.
    static bool read(const QByteArray& packet, QOscMessage& message);

private:
    QString address;
    QList<QOscValue> values;
};
