#pragma once

#include <QString>

#include <rapidxml/rapidxml.hpp>

// Building and saving the program's XML files: a declaration with version "1.0" and
// encoding "utf-8", one root element "Cadenzio" with the program's version and the file's
// type, element names in UpperCamelCase, every value an attribute.

using XmlDocument = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;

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
