/*
 * Keeps one OSC argument as a type and three storage fields: an integer, a real and bytes. Each
 * factory function fills the field its type uses and leaves the others zero or empty; colours,
 * MIDI bytes and time tags are packed into the integer, and True, False and Infinitum are told by
 * the type alone. The reading functions check the type first, convert where they can, and
 * otherwise give a zero, empty or invalid result.
 */
#include "platform/osc/qoscvalue.h"

#include <cmath>
#include <limits>

namespace {

// Seconds between the NTP epoch (1900) and the Unix epoch (1970).
constexpr int64_t ntpToUnixSeconds = 2208988800LL;

// Char counts as a number, so 'A' gives 65 from toInt. Color, Midi and TimeTag use the same
// integer field but are left out, and toInt gives 0 for them.
bool isIntegerKind(QOscValue::Type type)
{
    return type == QOscValue::Type::Int32 || type == QOscValue::Type::Int64 || type == QOscValue::Type::Char;
}

bool isRealKind(QOscValue::Type type)
{
    return type == QOscValue::Type::Float32 || type == QOscValue::Type::Float64;
}

// A real truncated toward zero, held within the integer's range (NaN gives 0).
template <typename Integer>
Integer truncated(double value)
{
    // Only NaN differs from itself. Converting it to an integer would be undefined.
    if (!(value == value))
        return 0;
    constexpr double lowest = double(std::numeric_limits<Integer>::lowest());
    constexpr double highest = double(std::numeric_limits<Integer>::max());
    if (value <= lowest)
        return std::numeric_limits<Integer>::lowest();
    // Equality matters for int64_t: its maximum becomes 2^63 as a double, one past the range, and
    // converting that would be undefined.
    if (value >= highest)
        return std::numeric_limits<Integer>::max();
    return Integer(value);
}

} // namespace

QOscValue::QOscValue(Type type, int64_t integer, double real, const QByteArray& bytes)
    : kind(type)
    , integer(integer)
    , real(real)
    , bytes(bytes)
{
}

QOscValue QOscValue::int32(int32_t value)
{
    return QOscValue(Type::Int32, value, 0.0, {});
}

QOscValue QOscValue::int64(int64_t value)
{
    return QOscValue(Type::Int64, value, 0.0, {});
}

QOscValue QOscValue::float32(float value)
{
    return QOscValue(Type::Float32, 0, value, {});
}

QOscValue QOscValue::float64(double value)
{
    return QOscValue(Type::Float64, 0, value, {});
}

QOscValue QOscValue::string(const QString& text)
{
    return QOscValue(Type::String, 0, 0.0, text.toUtf8());
}

QOscValue QOscValue::symbol(const QString& text)
{
    return QOscValue(Type::Symbol, 0, 0.0, text.toUtf8());
}

QOscValue QOscValue::blob(const QByteArray& bytes)
{
    return QOscValue(Type::Blob, 0, 0.0, bytes);
}

QOscValue QOscValue::character(char32_t character)
{
    return QOscValue(Type::Char, int64_t(character), 0.0, {});
}

QOscValue QOscValue::color(const QColor& color)
{
    // Red is widened before the shift because 255 << 24 does not fit a 32-bit int. Opaque red
    // gives 0xFF0000FF.
    const int64_t rgba = (int64_t(color.red()) << 24) | (color.green() << 16) | (color.blue() << 8) | color.alpha();
    return QOscValue(Type::Color, rgba, 0.0, {});
}

QOscValue QOscValue::midi(std::array<uint8_t, 4> bytes)
{
    // The first byte lands on top, the order toMidi unpacks: 0x00, 0x90, 0x3C, 0x7F give
    // 0x00903C7F.
    const int64_t packed = (int64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    return QOscValue(Type::Midi, packed, 0.0, {});
}

QOscValue QOscValue::timeTag(uint64_t ntpTime)
{
    // A tag with its top bit set is stored as a negative number; toTimeTag and toDateTime cast it
    // back to unsigned.
    return QOscValue(Type::TimeTag, int64_t(ntpTime), 0.0, {});
}

QOscValue QOscValue::boolean(bool value)
{
    return QOscValue(value ? Type::True : Type::False, 0, 0.0, {});
}

QOscValue QOscValue::infinitum()
{
    return QOscValue(Type::Infinitum, 0, 0.0, {});
}

int32_t QOscValue::toInt() const
{
    // A double holds every int32_t and char32_t exactly, and a larger Int64 is clamped: 5000000000
    // gives 2147483647.
    if (isIntegerKind(kind))
        return truncated<int32_t>(double(integer));
    if (isRealKind(kind))
        return truncated<int32_t>(real);
    return kind == Type::True ? 1 : 0;
}

int64_t QOscValue::toInt64() const
{
    if (isIntegerKind(kind))
        return integer;
    if (isRealKind(kind))
        return truncated<int64_t>(real);
    return kind == Type::True ? 1 : 0;
}

float QOscValue::toFloat() const
{
    return float(toDouble());
}

double QOscValue::toDouble() const
{
    if (isRealKind(kind))
        return real;
    if (isIntegerKind(kind))
        return double(integer);
    if (kind == Type::Infinitum)
        return std::numeric_limits<double>::infinity();
    return kind == Type::True ? 1.0 : 0.0;
}

bool QOscValue::toBool() const
{
    if (kind == Type::True || kind == Type::Infinitum)
        return true;
    if (isIntegerKind(kind))
        return integer != 0;
    if (isRealKind(kind))
        return real != 0.0;
    return false;
}

QString QOscValue::toString() const
{
    // A blob is decoded as UTF-8 like a text, which loses bytes that are not valid UTF-8; toBytes
    // returns them unchanged.
    if (kind == Type::String || kind == Type::Symbol || kind == Type::Blob)
        return QString::fromUtf8(bytes);
    if (kind == Type::Char) {
        const char32_t character = char32_t(integer);
        return QString::fromUcs4(&character, 1);
    }
    return QString();
}

char32_t QOscValue::toChar() const
{
    return kind == Type::Char ? char32_t(integer) : U'\0';
}

QColor QOscValue::toColor() const
{
    if (kind != Type::Color)
        return QColor();
    return QColor(int((integer >> 24) & 0xFF), int((integer >> 16) & 0xFF), int((integer >> 8) & 0xFF),
                  int(integer & 0xFF));
}

QByteArray QOscValue::toBytes() const
{
    return kind == Type::Blob || kind == Type::String || kind == Type::Symbol ? bytes : QByteArray();
}

std::array<uint8_t, 4> QOscValue::toMidi() const
{
    if (kind != Type::Midi)
        return {};
    return {uint8_t(integer >> 24), uint8_t(integer >> 16), uint8_t(integer >> 8), uint8_t(integer)};
}

QDateTime QOscValue::toDateTime() const
{
    if (kind != Type::TimeTag)
        return QDateTime();
    const uint64_t ntp = uint64_t(integer);
    // The upper 32 bits are whole seconds since 1900: 2208988801 becomes 1, one second after the
    // Unix epoch.
    const int64_t seconds = int64_t(ntp >> 32) - ntpToUnixSeconds;
    // The lower 32 bits are a fraction of a second in steps of 1/2^32: 0x80000000 gives 500. The
    // product is formed in 64 bits, so it cannot overflow, and the shift drops what is below a
    // millisecond.
    const int64_t milliseconds = int64_t(((ntp & 0xFFFFFFFFu) * 1000u) >> 32);
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds);
}

uint64_t QOscValue::toTimeTag() const
{
    return kind == Type::TimeTag ? uint64_t(integer) : 0;
}
