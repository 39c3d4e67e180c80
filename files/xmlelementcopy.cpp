/*
 * Turns parsed rapidxml nodes into self-contained trees of byte arrays and builds nodes from them
 * again. The way in is a recursive copy of an element, or one of two filters that keep only
 * attributes or child elements whose names a reader does not list. The way out allocates nodes in
 * the target document's own memory pool, so the new nodes depend neither on the copy nor on the
 * document first read. Order is kept in both directions, because each list is filled and replayed
 * from front to back.
 */
#include "files/xmlelementcopy.h"

#include <cstring>

namespace {

QByteArray textOf(const char* text, size_t size)
{
    return QByteArray(text, qsizetype(size));
}

const char* copyIntoDocument(XmlDocument& document, const QByteArray& text)
{
    // The extra byte takes along the terminating zero that QByteArray keeps behind its data; node
    // and attribute sizes are passed without it.
    return document.allocate_string(text.constData(), size_t(text.size()) + 1);
}

bool isKnown(const char* name, size_t size, std::initializer_list<const char*> known)
{
    for (const char* candidate : known) {
        // The length is compared first, so "Loop" does not match "Loops" and memcmp stays within
        // both names. Case matters.
        if (std::strlen(candidate) == size && std::memcmp(candidate, name, size) == 0)
            return true;
    }
    return false;
}

} // namespace

XmlElementCopy XmlElementCopy::of(const XmlNode* element)
{
    XmlElementCopy copy;
    copy.name = textOf(element->name(), element->name_size());
    copy.text = textOf(element->value(), element->value_size());
    for (const XmlAttribute* attribute = element->first_attribute(); attribute; attribute = attribute->next_attribute())
        copy.attributes.emplace_back(textOf(attribute->name(), attribute->name_size()),
                                     textOf(attribute->value(), attribute->value_size()));
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
        // Comments and data nodes are passed over here; the element's text was taken from its
        // value above.
        if (child->type() == rapidxml::node_element)
            copy.children.push_back(of(child));
    }
    return copy;
}

XmlNode* XmlElementCopy::appendTo(XmlDocument& document, XmlNode* parent) const
{
    XmlNode* element =
        document.allocate_node(rapidxml::node_element, copyIntoDocument(document, name), nullptr, size_t(name.size()));
    // An element without text gets no value at all, so one that also has no children prints as an
    // empty tag.
    if (!text.isEmpty())
        element->value(copyIntoDocument(document, text), size_t(text.size()));
    appendXmlAttributes(document, element, attributes);
    parent->append_node(element);
    for (const XmlElementCopy& child : children)
        child.appendTo(document, element);
    return element;
}

std::vector<XmlElementCopy::Attribute> unknownXmlAttributes(const XmlNode* element,
                                                            std::initializer_list<const char*> known)
{
    std::vector<XmlElementCopy::Attribute> unknown;
    for (const XmlAttribute* attribute = element->first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
        if (!isKnown(attribute->name(), attribute->name_size(), known))
            unknown.emplace_back(textOf(attribute->name(), attribute->name_size()),
                                 textOf(attribute->value(), attribute->value_size()));
    }
    return unknown;
}

void appendXmlAttributes(XmlDocument& document, XmlNode* element,
                         const std::vector<XmlElementCopy::Attribute>& attributes)
{
    // Nothing looks for an attribute of the same name already on the element: a caller that sets
    // its own attributes has to pass only names outside that set, as unknownXmlAttributes returns
    // for the same known list.
    for (const auto& [name, value] : attributes)
        element->append_attribute(document.allocate_attribute(copyIntoDocument(document, name),
                                                              copyIntoDocument(document, value), size_t(name.size()),
                                                              size_t(value.size())));
}

std::vector<XmlElementCopy> unknownXmlElements(const XmlNode* element, std::initializer_list<const char*> known)
{
    std::vector<XmlElementCopy> unknown;
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
        // Only direct children are tested. One that is known is left out whole, so unknown
        // elements nested inside it have to be collected by a separate call on that child.
        if (child->type() == rapidxml::node_element && !isKnown(child->name(), child->name_size(), known))
            unknown.push_back(XmlElementCopy::of(child));
    }
    return unknown;
}
