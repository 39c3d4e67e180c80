#pragma once

#include "files/xmlfile.h"

#include <QByteArray>

#include <initializer_list>
#include <utility>
#include <vector>

// A copy of an XML element, with its attributes, text and child elements, that outlives
// the document it was read from. Configuration readers keep in such copies what this
// program does not read (a newer version's settings), and their writers put it back, so
// that rewriting a file loses nothing.
struct XmlElementCopy {
    using Attribute = std::pair<QByteArray, QByteArray>;

    QByteArray name;
    QByteArray text;
    std::vector<Attribute> attributes; // in document order
    std::vector<XmlElementCopy> children;

    static XmlElementCopy of(const XmlNode* element);
    // Appends the copy (names and values copied into document) to parent; returns it.
    XmlNode* appendTo(XmlDocument& document, XmlNode* parent) const;
};

// The attributes of element whose names are none of known, in document order.
std::vector<XmlElementCopy::Attribute> unknownXmlAttributes(const XmlNode* element,
                                                            std::initializer_list<const char*> known);
// Appends attributes to element, their names and values copied into document.
void appendXmlAttributes(XmlDocument& document, XmlNode* element,
                         const std::vector<XmlElementCopy::Attribute>& attributes);
// The child elements of element whose names are none of known, in document order.
std::vector<XmlElementCopy> unknownXmlElements(const XmlNode* element, std::initializer_list<const char*> known);
