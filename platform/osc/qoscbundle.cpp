/*
 * Turns a bundle into a packet and back: the mark, the time tag, then each element as a blob with
 * its size in front. Reading calls itself for an element that is a bundle and hands any other to
 * QOscMessage.
 */
#include "platform/osc/qoscbundle.h"

#include "platform/osc/oscpackets.h"

namespace {

const QByteArray bundleMark("#bundle");

} // namespace

QByteArray QOscBundle::package() const
{
    QByteArray packet;
    appendOscString(packet, bundleMark);
    appendOscInt64(packet, time);
    for (const QOscMessage& message : messageElements)
        appendOscBlob(packet, message.package());
    for (const QOscBundle& bundle : bundleElements)
        appendOscBlob(packet, bundle.package());
    return packet;
}

bool QOscBundle::isBundle(const QByteArray& packet)
{
    // The zero after the mark is part of the test, so "#bundles" does not match.
    return packet.startsWith(bundleMark + '\0');
}

bool QOscBundle::read(const QByteArray& packet, QOscBundle& bundle, int depth)
{
    // The outermost bundle has depth 0, so eight levels may nest inside it and a ninth fails. This
    // bounds the recursion a packet can cause.
    if (depth > maxDepth || !isBundle(packet))
        return false;
    OscPacketReader reader(packet);
    QByteArray mark;
    uint64_t timeTag = 0;
    if (!reader.readString(mark) || !reader.readInt64(timeTag))
        return false;
    QOscBundle read;
    read.setTimeTag(timeTag);
    while (!reader.atEnd()) {
        QByteArray element;
        if (!reader.readBlob(element))
            return false;
        if (isBundle(element)) {
            QOscBundle inner;
            if (!QOscBundle::read(element, inner, depth + 1))
                return false;
            read.append(inner);
        } else {
            QOscMessage message;
            if (!QOscMessage::read(element, message))
                return false;
            read.append(message);
        }
    }
    bundle = read;
    return true;
}
