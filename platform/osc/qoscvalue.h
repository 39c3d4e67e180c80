#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One argument of an OSC 1.0 message: its kind (the type tag) and its value. A value
// read as another kind converts where that makes sense (a Float32 read as an int is
// truncated) and gives 0, false or empty otherwise. A default-constructed value is Nil.
class QOscValue {
public:
    enum class Type {
        Nil,
        Blob,
        Char,
        Color,
        Float32,
        Float64,
        Int32,
        Int64,
        True,
        False,
        Infinitum,
        Midi,
        String,
        Symbol,
        TimeTag
    };

    QOscValue() = default;

    static QOscValue int32(int32_t value);
    static QOscValue int64(int64_t value);
    static QOscValue float32(float value);
    static QOscValue float64(double value);
    static QOscValue string(const QString& text);
    static QOscValue symbol(const QString& text);
    static QOscValue blob(const QByteArray& bytes);
    static QOscValue character(char32_t character);
    static QOscValue color(const QColor& color);
    // The four bytes in packet order: port, status, first and second data byte.
    static QOscValue midi(std::array<uint8_t, 4> bytes);
    // The 64-bit NTP form: seconds since 1900 in the high 32 bits, the fraction below.
    static QOscValue timeTag(uint64_t ntpTime);
    static QOscValue boolean(bool value);
    static QOscValue infinitum();

    Type type() const { return kind; }

    int32_t toInt() const;
    int64_t toInt64() const;
    float toFloat() const;
    double toDouble() const;
    bool toBool() const;
    QString toString() const;
    char32_t toChar() const;
    QColor toColor() const;
    QByteArray toBytes() const;
    std::array<uint8_t, 4> toMidi() const;
    QDateTime toDateTime() const;
    uint64_t toTimeTag() const;

    bool operator==(const QOscValue& other) const = default;

private:
    QOscValue(Type type, int64_t integer, double real, const QByteArray& bytes);

    Type kind = Type::Nil;
    int64_t integer = 0; // Int32, Int64, Char, Color (0xRRGGBBAA), Midi (packet order), TimeTag
    double real = 0.0;   // Float32, Float64
    QByteArray bytes;    // String and Symbol (UTF-8), Blob
};
