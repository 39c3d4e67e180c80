#include "files/xmlfile.h"

#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/programversion.h"

#include <rapidxml/rapidxml_print.hpp>

#include <QSaveFile>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

const char* copyText(XmlDocument& document, const QByteArray& text)
{
    return document.allocate_string(text.constData(), size_t(text.size()) + 1);
}

void appendAttribute(XmlDocument& document, XmlNode* node, const char* name, const QByteArray& value)
{
    node->append_attribute(document.allocate_attribute(name, copyText(document, value), 0, size_t(value.size())));
}

} // namespace

XmlNode* appendCadenzioRoot(XmlDocument& document, const char* type)
{
    XmlNode* declaration = document.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(document.allocate_attribute("version", "1.0"));
    declaration->append_attribute(document.allocate_attribute("encoding", "utf-8"));
    document.append_node(declaration);
    XmlNode* root = appendElement(document, &document, "Cadenzio");
    setXmlAttribute(document, root, "version", currentVersionText());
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
    std::snprintf(text, sizeof text, "%f", value);
    appendAttribute(document, node, name, QByteArray(text));
}

bool writeXmlFile(const QString& path, const XmlDocument& document)
{
    std::string text;
    rapidxml::print(std::back_inserter(text), document);
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit();
    if (!saved)
        logMessage(mainWindow, QStringLiteral("Unable to save \"%1\": %2").arg(path, file.errorString()), true);
    return saved;
}
