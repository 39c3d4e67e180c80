#pragma once

#include <QString>

#include <rapidxml/rapidxml.hpp>

#include <cstdint>

// Building, saving and reading the program's XML files: a declaration with version "1.0"
// and encoding "utf-8", one root element "Cadenzio" with the program's version and the
// file's type, element names in UpperCamelCase, every value an attribute.

using XmlDocument = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// Adds the declaration and the root element of the given type; returns the root.
XmlNode* appendCadenzioRoot(XmlDocument& document, const char* type);

// Appends a child element; the name must outlive the document (a literal).
XmlNode* appendElement(XmlDocument& document, XmlNode* parent, const char* name);

// Attribute setters: texts are copied into the document, integers are decimal and real
// numbers take the "%f" form.
void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, const QString& value);
void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, int value);
void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, long long value);
void setXmlAttribute(XmlDocument& document, XmlNode* node, const char* name, double value);

// Prints the document and saves it through a temporary file that is renamed over the
// target, so the previous file stays whole until the new one is complete. A failure is
// logged and returns false.
bool writeXmlFile(const QString& path, const XmlDocument& document);

// The document's first element (its root), skipping the declaration and comments; null
// for a document without one.
const XmlNode* rootElement(const XmlDocument& document);

// Attribute readers. An absent attribute leaves the value as it is. Numbers take the
// leading decimal number of the text, as the program's files have always been read ("80.5"
// is 80 for an integer); a text that starts with no number, or one out of range, leaves the
// value, is logged naming the file (source: its path, or how the log calls it), the
// attribute and its element, and gives false.
QString xmlAttributeText(const XmlAttribute* attribute);
void readXmlText(const XmlNode* node, const char* name, QString& value);
bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, int32_t& value);
bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, double& value);
bool readXmlNumber(const QString& source, const XmlNode* node, const char* name, float& value);
// An integer where any value other than 0 is true.
bool readXmlFlag(const QString& source, const XmlNode* node, const char* name, bool& value);
