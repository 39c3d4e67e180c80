/*
 * Builds the program's XML documents, saves them, and reads typed values back out of attributes.
 * On the way out, the setters turn each value into UTF-8 text held in the document's memory pool,
 * and the finished tree is printed into one string before it goes to disk. On the way in, the
 * numeric readers share one template that converts the text, checks its range and assigns only on
 * success, so a caller can preset a default and read over it. Element and attribute names given as
 * C strings are stored as pointers and not copied.
 */
#include "files/xmlfile.h"

#include "app/fileaccess.h"
#include "app/messagelog.h"
#include "app/programversion.h"
#include "app/unreadablefiles.h"

#include <rapidxml/rapidxml_print.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

namespace {

const char* copyText(XmlDocument& document, const QByteArray& text)
{
    return document.allocate_string(text.constData(), size_t(text.size()) + 1);
}

void appendAttribute(XmlDocument& document, XmlNode* node, const char* name, const QByteArray& value)
{
    // The name size 0 makes rapidxml measure the name itself. The name is not copied and must
    // outlive the document, while the value is copied and may be a temporary.
    node->append_attribute(document.allocate_attribute(name, copyText(document, value), 0, size_t(value.size())));
}

} // namespace

XmlNode* appendCadenzioRoot(XmlDocument& document, const char* type)
{
    // The declaration has to be appended before the root, since nodes print in the order they were
    // appended.
    XmlNode* declaration = document.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(document.allocate_attribute("version", "1.0"));
    declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
    document.append_node(declaration);
    XmlNode* root = appendElement(document, &document, "Cadenzio");
    setXmlAttribute(document, root, "version", currentVersionText());
    // Goes through the copying helper, so the type's text need not outlive the call.
    appendAttribute(document, root, "type", QByteArray(type));
    return root;
}

XmlNode* appendElement(XmlDocument& document, XmlNode* parent, const char* name)
{
    XmlNode* element = document.allocate_node(rapidxml::node_element, name);
    parent->append_node(element);
    return element;
}

void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, const QString& value)
{
    appendAttribute(document, node, name, value.toUtf8());
}

void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, int value)
{
    setXmlAttribute(document, node, name, static_cast<long long>(value));
}

void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, long long value)
{
    appendAttribute(document, node, name, QByteArray::number(value));
}

void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, double value)
{
    char text[64];
    // "%f" keeps six decimals: 120.5 becomes "120.500000" and 0.1234567 becomes "0.123457", so
    // finer digits do not survive a save and reload.
    std::snprintf(text, sizeof text, "%f", value);
    appendAttribute(document, node, name, QByteArray(text));
}

bool writeXmlFile(const QString& path, const XmlDocument& document)
{
    // Checked before anything is opened, so a file marked as unreadable keeps its content for
    // repair by hand and the caller gets false.
    if (isKeptUnreadableFile(path)) {
        reportKeptFile(path);
        logMessage(QStringLiteral("\"%1\" could not be read and is kept as it is for mending: it is not written over")
                       .arg(path),
                   true);
        return false;
    }
    // Printing to memory first gives the full size, against which the result of the single write
    // is compared.
    std::string text;
    rapidxml::print(std::back_inserter(text), document);
    LoggedSaveFile saved(path, QStringLiteral("Unable to save \"%1\": ").arg(path));
    // A failed open ends here through the short circuit. Otherwise commit is told whether the
    // whole text was written, so a short write counts as a failure.
    return saved.open() && saved.commit(saved.file.write(text.data(), qint64(text.size())) == qint64(text.size()));
}

namespace {

void reportBadNumber(const QString& source, const XmlNode* node, const char* name, const QString& text)
{
    logMessage(QStringLiteral("%1: attribute %2=\"%3\" of element %4 is not a number; it is skipped")
                   .arg(source, QString::fromLatin1(name), text,
                        QString::fromUtf8(node->name(), qsizetype(node->name_size()))),
               true);
}

// The leading number of an attribute's text through the C library's conversion (whose
// locale's numbers are C ones here); nothing when the text starts with no number.
template <typename Number, typename Convert>
bool readLeadingNumber(const QString& source, const XmlNode* node, const char* name, Number& value, Convert convert)
{
    const XmlAttribute* attribute = node->first_attribute(name);
    // An absent attribute counts as success, so false always means that a text was present and
    // refused.
    if (!attribute)
        return true;
    // An attribute's value is a pointer with a length; the copy gives the C conversions the
    // terminating zero they need.
    const std::string text(attribute->value(), attribute->value_size());
    char* end = nullptr;
    // The conversions set errno on a range error but do not clear it, so a stale ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const auto number = convert(text.c_str(), &end);
    // The range is tested in the wider type before narrowing: 3000000000 fits a long long but not
    // an int32_t and is refused. lowest() is needed because min() of a floating type is its
    // smallest positive value. A "nan" text fails both comparisons, and "inf" exceeds the maximum.
    const bool fits = errno != ERANGE && number >= std::numeric_limits<Number>::lowest()
                      && number <= std::numeric_limits<Number>::max();
    if (end == text.c_str() || !fits) {
        reportBadNumber(source, node, name, QString::fromStdString(text));
        return false;
    }
    value = Number(number);
    return true;
}

} // namespace

const XmlNode* rootElement(const XmlDocument& document)
{
    const XmlNode* root = document.first_node();
    while (root && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    return root;
}

QString xmlAttributeText(const XmlAttribute* attribute)
{
    // A missing attribute gives a null QString, which also counts as empty; readXmlText tests for
    // the attribute itself, so there an empty value replaces the old text and a missing one does
    // not.
    return attribute ? QString::fromUtf8(attribute->value(), qsizetype(attribute->value_size())) : QString();
}

void readXmlText(const XmlNode* node, const char* name, QString& value)
{
    if (const XmlAttribute* attribute = node->first_attribute(name))
        value = xmlAttributeText(attribute);
}

bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, int32_t& value)
{
    // Base 10 is fixed, so "010" reads as 10 and not as an octal number.
    return readLeadingNumber(source, node, name, value,
                             [](const char* text, char** end) { return std::strtoll(text, end, 10); });
}

bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, double& value)
{
    return readLeadingNumber(source, node, name, value,
                             [](const char* text, char** end) { return std::strtod(text, end); });
}

bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, float& value)
{
    // Converts as double and leaves the limits of float to the shared check, so "1e39" is refused
    // instead of becoming infinity.
    return readLeadingNumber(source, node, name, value,
                             [](const char* text, char** end) { return std::strtod(text, end); });
}

bool readXmlFlag(const QString& source, const XmlNode* node, const char* name, bool& value)
{
    // Seeded with the current flag, so that an absent or refused attribute converts back to the
    // same value: true goes in as 1 and comes out as true.
    int32_t number = value ? 1 : 0;
    const bool read = readXmlNumber(source, node, name, number);
    value = number != 0;
    return read;
}
