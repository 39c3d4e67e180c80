/*
 * Converts messages to packets and back: the address, a tag string that begins with a comma, then
 * the data of the arguments. Packing goes through the arguments twice in the same order, once for
 * the tags and once for the data, so that the two line up. Reading lets each tag decide which
 * field readValue takes next from the shared reader. typeTag, appendValue and readValue must
 * therefore agree on the tag and width of each type, or the arguments after it are misread.
 */
#include "platform/osc/qoscmessage.h"

#include "platform/osc/oscpackets.h"

#include <cstring>

namespace {

// Copies the bits instead of converting the number, so that a float can travel as a 32-bit word:
// 1.0f gives 0x3F800000.
uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The 64-bit counterpart of floatBits: 1.0 gives 0x3FF0000000000000.
uint64_t doubleBits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    return bits;
}

char typeTag(QOscValue::Type type)
{
    // There is no default case, so a compiler can warn when a type is added without a tag here.
    switch (type) {
    case QOscValue::Type::Blob:
        return 'b';
    case QOscValue::Type::Char:
        return 'c';
    case QOscValue::Type::Color:
        return 'r';
    case QOscValue::Type::Float32:
        return 'f';
    case QOscValue::Type::Float64:
        return 'd';
    case QOscValue::Type::Int32:
        return 'i';
    case QOscValue::Type::Int64:
        return 'h';
    case QOscValue::Type::True:
        return 'T';
    case QOscValue::Type::False:
        return 'F';
    case QOscValue::Type::Infinitum:
        return 'I';
    case QOscValue::Type::Midi:
        return 'm';
    case QOscValue::Type::String:
        return 's';
    case QOscValue::Type::Symbol:
        return 'S';
    case QOscValue::Type::TimeTag:
        return 't';
    case QOscValue::Type::Nil:
        break;
    }
    return 'N';
}

// Writes the data only; package puts the tag in the tag string. Each case adds a multiple of four
// bytes or nothing, which keeps the next argument aligned.
void appendValue(QByteArray& packet, const QOscValue& value)
{
    switch (value.type()) {
    case QOscValue::Type::Blob:
        appendOscBlob(packet, value.toBytes());
        break;
    case QOscValue::Type::String:
    case QOscValue::Type::Symbol:
        appendOscString(packet, value.toBytes());
        break;
    case QOscValue::Type::Char:
        appendOscInt32(packet, uint32_t(value.toChar()));
        break;
    case QOscValue::Type::Color: {
        const QColor color = value.toColor();
        // Red takes the highest byte: red 255, green 128, blue 0 and alpha 255 give 0xFF8000FF.
        appendOscInt32(packet, uint32_t(color.red()) << 24 | uint32_t(color.green()) << 16 | uint32_t(color.blue()) << 8
                                   | uint32_t(color.alpha()));
        break;
    }
    case QOscValue::Type::Midi: {
        const std::array<uint8_t, 4> bytes = value.toMidi();
        // These are single bytes in wire order already, so they go out without a byte swap.
        // readValue takes them as one big-endian word, which puts the first byte on top.
        packet.append(reinterpret_cast<const char*>(bytes.data()), 4);
        break;
    }
    case QOscValue::Type::Float32:
        appendOscInt32(packet, floatBits(value.toFloat()));
        break;
    case QOscValue::Type::Float64:
        appendOscInt64(packet, doubleBits(value.toDouble()));
        break;
    case QOscValue::Type::Int32:
        appendOscInt32(packet, uint32_t(value.toInt()));
        break;
    case QOscValue::Type::Int64:
        appendOscInt64(packet, uint64_t(value.toInt64()));
        break;
    case QOscValue::Type::TimeTag:
        appendOscInt64(packet, value.toTimeTag());
        break;
    default:
        break; // the tag alone carries True, False, Nil and Infinitum
    }
}

// One argument of the tag; false for a tag this reader does not know or a field that
// does not fit.
bool readValue(OscPacketReader& reader, char tag, QOscValue& value)
{
    uint32_t word = 0;
    uint64_t wide = 0;
    QByteArray bytes;
    switch (tag) {
    case 'i':
        if (!reader.readInt32(word))
            return false;
        value = QOscValue::int32(int32_t(word));
        return true;
    case 'f': {
        if (!reader.readInt32(word))
            return false;
        float real = 0.0f;
        // readInt32 has already brought the word into the machine's byte order, so copying its
        // bits undoes floatBits.
        std::memcpy(&real, &word, 4);
        value = QOscValue::float32(real);
        return true;
    }
    case 'h':
        if (!reader.readInt64(wide))
            return false;
        value = QOscValue::int64(int64_t(wide));
        return true;
    case 'd': {
        if (!reader.readInt64(wide))
            return false;
        double real = 0.0;
        std::memcpy(&real, &wide, 8);
        value = QOscValue::float64(real);
        return true;
    }
    case 't':
        if (!reader.readInt64(wide))
            return false;
        value = QOscValue::timeTag(wide);
        return true;
    case 's':
    case 'S':
        if (!reader.readString(bytes))
            return false;
        // Both kinds have the same wire form; only the tag tells them apart.
        value = tag == 's' ? QOscValue::string(QString::fromUtf8(bytes)) : QOscValue::symbol(QString::fromUtf8(bytes));
        return true;
    case 'b':
        if (!reader.readBlob(bytes))
            return false;
        value = QOscValue::blob(bytes);
        return true;
    case 'c':
        if (!reader.readInt32(word))
            return false;
        value = QOscValue::character(char32_t(word));
        return true;
    case 'r':
        if (!reader.readInt32(word))
            return false;
        // The masks remove the channels above the wanted one; red has none above it in a 32-bit
        // word. 0xFF8000FF gives 255, 128, 0 and 255.
        value = QOscValue::color(
            QColor(int(word >> 24), int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)));
        return true;
    case 'm':
        if (!reader.readInt32(word))
            return false;
        // The casts keep the lowest eight bits, so no masks are needed: 0x00903C7F gives 0x00,
        // 0x90, 0x3C and 0x7F.
        value = QOscValue::midi({uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)});
        return true;
    // These tags and the next two have no data, so the reader does not move.
    case 'T':
    case 'F':
        value = QOscValue::boolean(tag == 'T');
        return true;
    case 'N':
        value = QOscValue();
        return true;
    case 'I':
        value = QOscValue::infinitum();
        return true;
    // Array brackets end here as well. The width of an unknown tag's data is not known, so the
    // arguments after it could not be found.
    default:
        return false;
    }
}

} // namespace

QOscMessage::QOscMessage(const QString& pattern)
    : address(pattern)
{
}

bool QOscMessage::isValid() const
{
    if (address.isEmpty())
        return false;
    // A pattern's bracket and brace lists close before the next one opens.
    QChar open;
    // The variable open holds the bracket that waits for its partner, or null. "/a{b,c}[0-9]"
    // passes, while "/a[b{c}]" and "/a[" fail.
    for (const QChar character : address) {
        if (character == u'[' || character == u'{') {
            if (!open.isNull())
                return false;
            open = character;
        } else if (character == u']' || character == u'}') {
            // With nothing open, the null character differs from both opening brackets, so a stray
            // closing one fails too.
            if (open != (character == u']' ? u'[' : u'{'))
                return false;
            open = QChar();
        }
    }
    return open.isNull();
}

QByteArray QOscMessage::package() const
{
    QByteArray packet;
    appendOscString(packet, address.toUtf8());
    // The comma is written even without arguments; the tag string is then a comma and three zeros.
    QByteArray tags(",");
    for (const QOscValue& value : values)
        tags.append(typeTag(value.type()));
    appendOscString(packet, tags);
    for (const QOscValue& value : values)
        appendValue(packet, value);
    return packet;
}

bool QOscMessage::read(const QByteArray& packet, QOscMessage& message)
{
    OscPacketReader reader(packet);
    QByteArray address;
    // The leading slash is checked here but the brackets are not, so a message that was read may
    // still fail isValid.
    if (!reader.readString(address) || !address.startsWith('/'))
        return false;
    QOscMessage read(QString::fromUtf8(address));
    // A message without a type tag string (older senders) has no arguments.
    QByteArray tags;
    if (!reader.atEnd() && (!reader.readString(tags) || !tags.startsWith(',')))
        return false;
    // Index 0 is the comma; without a tag string the loop does not run. Each argument starts where
    // the last one ended: ",if" takes four bytes as an integer, then four as a float.
    for (qsizetype i = 1; i < tags.size(); ++i) {
        QOscValue value;
        if (!readValue(reader, tags[i], value))
            return false;
        read.append(value);
    }
    message = read;
    return true;
}
