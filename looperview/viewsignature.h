#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <bit>
#include <cstdint>

// Mixes values into a 64-bit key (FNV-1a over the values' bits): the looper view's keys of
// what a frame, its layer and a loop's picture show. A key only tells whether two states
// differ; nothing stores it.
class ViewSignature {
public:
    ViewSignature& add(uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
        return *this;
    }
    ViewSignature& add(int64_t value) { return add(uint64_t(value)); }
    ViewSignature& add(uint32_t value) { return add(uint64_t(value)); }
    ViewSignature& add(int value) { return add(uint64_t(int64_t(value))); }
    ViewSignature& add(bool value) { return add(uint64_t(value)); }
    ViewSignature& add(double value) { return add(std::bit_cast<uint64_t>(value)); }
    ViewSignature& add(float value) { return add(double(value)); }
    ViewSignature& add(const void* pointer) { return add(uint64_t(reinterpret_cast<uintptr_t>(pointer))); }
    ViewSignature& add(const QString& text) { return add(uint64_t(qHash(text))); }
    ViewSignature& add(QPointF point) { return add(point.x()).add(point.y()); }
    ViewSignature& add(const QRectF& rect) { return add(rect.topLeft()).add(rect.bottomRight()); }
    uint64_t value() const { return hash; }

private:
    uint64_t hash = 0xcbf29ce484222325ull;
};
