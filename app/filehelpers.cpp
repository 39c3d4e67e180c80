#include "app/filehelpers.h"

#include "app/custommessagebox.h"
#include "app/fileaccess.h"
#include "app/messagelog.h"
#include "app/unreadablefiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QMutex>
#include <QMutexLocker>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

// Written by the GUI thread when a window is built, read by any thread that resolves a
// path: a copy is taken under the lock.
QMutex dataFolderMutex;
QString dataFolderValue;

using XmlDocument = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;

const QString shortcutMark = QStringLiteral(".lnk");
constexpr int maxShortcutHops = 20;
// The program's own files nest a few levels; rapidxml recurses once per level, so a
// hostile document could otherwise exhaust the stack.
constexpr int deepestXmlNesting = 256;

// The program's path joint; the root folder already ends in "/" and must not double it.
QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool startsWith(const char* at, const char* end, std::string_view prefix)
{
    return size_t(end - at) >= prefix.size() && std::string_view(at, prefix.size()) == prefix;
}

// Past the first terminator at or after at; end when there is none.
const char* skipPast(const char* at, const char* end, std::string_view terminator)
{
    const char* found = std::search(at, end, terminator.begin(), terminator.end());
    return found == end ? end : found + terminator.size();
}

// The '>' that ends the tag starting at at, passing over quoted attribute values; end
// when the tag is cut short.
const char* tagEnd(const char* at, const char* end)
{
    char quote = 0;
    for (; at < end; ++at) {
        if (quote) {
            if (*at == quote)
                quote = 0;
        } else if (*at == '"' || *at == '\'') {
            quote = *at;
        } else if (*at == '>') {
            return at;
        }
    }
    return end;
}

// The deepest element nesting of an XML text, counted without parsing. Markup inside
// comments, CDATA sections, declarations and quoted attribute values does not count.
int xmlElementDepth(const QByteArray& text)
{
    int depth = 0;
    int deepest = 0;
    const char* at = text.constData();
    const char* const end = at + text.size();
    while (at < end) {
        if (*at != '<') {
            ++at;
        } else if (startsWith(at, end, "<!--")) {
            at = skipPast(at, end, "-->");
        } else if (startsWith(at, end, "<![CDATA[")) {
            at = skipPast(at, end, "]]>");
        } else if (startsWith(at, end, "<?")) {
            at = skipPast(at, end, "?>");
        } else if (startsWith(at, end, "<!")) {
            at = skipPast(at, end, ">");
        } else {
            const char* close = tagEnd(at + 1, end);
            if (at[1] == '/')
                depth = std::max(0, depth - 1);
            else if (close < end && close[-1] == '/')
                deepest = std::max(deepest, depth + 1);
            else
                deepest = std::max(deepest, ++depth);
            at = close < end ? close + 1 : end;
        }
    }
    return deepest;
}

// readXmlFile for the readers that answer the user: the root element, or none after
// telling of a missing or empty file when asked to.
XmlNode* readRootElement(QWidget* parent, const std::string& path, bool showError, std::vector<char>& buffer,
                         XmlDocument& document)
{
    const XmlFileState state = readXmlFile(path, buffer, document);
    if (state == XmlFileState::NotFoundOrEmpty && showError)
        showNonModalMessageBox(parent, QStringLiteral("File not found"),
                               QStringLiteral("File ") + QString::fromUtf8(path)
                                   + QStringLiteral(" not found or empty!"));
    return document.first_node();
}

// The node after node in document order (children before the next sibling), staying
// among the descendants of root; none at the end.
XmlNode* nextInDocumentOrder(XmlNode* node, const XmlNode* root)
{
    if (XmlNode* child = node->first_node())
        return child;
    for (; node != root; node = node->parent()) {
        if (XmlNode* sibling = node->next_sibling())
            return sibling;
    }
    return nullptr;
}

bool isElementNamed(const XmlNode* node, const std::string& tag)
{
    return node->type() == rapidxml::node_element && std::string_view(node->name(), node->name_size()) == tag;
}

// By value and size, without relying on the terminating zero rapidxml writes after it.
std::string_view attributeValue(const rapidxml::xml_attribute<char>* attribute)
{
    return {attribute->value(), attribute->value_size()};
}

// The value of node's first attribute called name; empty when it has none.
QString attributeText(const XmlNode* node, const std::string& name)
{
    const rapidxml::xml_attribute<char>* attribute = node->first_attribute(name.c_str(), name.size());
    if (!attribute)
        return {};
    const std::string_view value = attributeValue(attribute);
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

XmlFileState readXmlText(const std::string& path, QByteArray& content, qint64 sizeLimit)
{
    FileReadResult<QByteArray> read = readWholeFile(path, sizeLimit);
    content.clear();
    if (read.inaccessible)
        return XmlFileState::NotFoundOrEmpty;
    const QString resolved = QString::fromUtf8(resolvePath(path));
    if (!read.ok()) {
        logMessage(QStringLiteral("Cannot read XML file %1: %2").arg(resolved, read.error), true);
        noteUnreadableFile(resolved);
        return XmlFileState::Damaged;
    }
    content = std::move(read.data);
    // Files saved by Windows editors may start with a byte-order mark rapidxml rejects.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    if (content.isEmpty())
        return XmlFileState::NotFoundOrEmpty;
    if (xmlElementDepth(content) > deepestXmlNesting) {
        logMessage(QStringLiteral("Cannot read XML file %1: elements nested deeper than %2 levels")
                       .arg(resolved)
                       .arg(deepestXmlNesting),
                   true);
        content.clear();
        noteUnreadableFile(resolved);
        return XmlFileState::Damaged;
    }
    return XmlFileState::Parsed;
}

XmlFileState readXmlFile(const std::string& path, std::vector<char>& buffer, XmlDocument& document, qint64 sizeLimit)
{
    document.clear();
    buffer.clear();
    QByteArray content;
    if (const XmlFileState state = readXmlText(path, content, sizeLimit); state != XmlFileState::Parsed)
        return state;
    const QString resolved = QString::fromUtf8(resolvePath(path));
    buffer.assign(content.cbegin(), content.cend());
    buffer.push_back('\0'); // rapidxml reads up to the terminating zero
    try {
        document.parse<rapidxml::parse_default>(buffer.data());
    } catch (const rapidxml::parse_error& error) {
        document.clear(); // a failed parse leaves half a tree behind
        logMessage(QStringLiteral("Cannot read XML file %1: %2 at byte %3")
                       .arg(resolved, QString::fromUtf8(error.what()))
                       .arg(error.where<char>() - buffer.data()),
                   true);
        noteUnreadableFile(resolved);
        return XmlFileState::Damaged;
    }
    forgetUnreadableFile(resolved);
    return XmlFileState::Parsed;
}

void setDataFolder(const QString& folder)
{
    const QMutexLocker locker(&dataFolderMutex);
    dataFolderValue = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString dataFolderPath()
{
    {
        const QMutexLocker locker(&dataFolderMutex);
        if (!dataFolderValue.isEmpty())
            return dataFolderValue;
    }
    return QDir::currentPath();
}

QString withoutExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return dot > separator ? path.left(dot) : path;
}

QString fittedFileName(const QString& stem, const QString& suffix)
{
    const qsizetype room = largestFileNameBytes - suffix.toUtf8().size();
    QString fitted = stem;
    while (!fitted.isEmpty() && fitted.toUtf8().size() > room)
        fitted.chop(fitted.back().isLowSurrogate() && fitted.size() > 1 ? 2 : 1);
    return fitted + suffix;
}

QString inDataFolder(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(joinPath(dataFolderPath(), path));
}

std::string resolvePath(const std::string& path)
{
    if (path.empty())
        return path;
    QString text = QString::fromUtf8(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1String("./")))
        text.remove(0, 2);
    const QFileInfo file(QDir(dataFolderPath()).absoluteFilePath(text));
    QString folder = file.absolutePath();
    for (int round = 0; round < maxShortcutHops && folder.contains(shortcutMark); ++round)
        folder = resolveShortcutComponents(folder, 0);
    return joinPath(folder, file.fileName()).toStdString();
}

QString resolveShortcutComponents(const QString& path, int depth)
{
    if (depth > maxShortcutHops || !path.contains(shortcutMark))
        return path;
    const QFileInfo component(path);
    const QString target = component.symLinkTarget();
    // A dangling or looping link has no folder to stand for; it stays as written.
    if (!target.isEmpty() && QFileInfo::exists(target)) {
        const QFileInfo targetInfo(target);
        return joinPath(targetInfo.absolutePath(), targetInfo.fileName());
    }
    return QDir(resolveShortcutComponents(component.path(), depth + 1)).filePath(component.fileName());
}

QString pathRelativeToFolder(const QString& filePath, const QString& subFolder)
{
    const QString base = QFileInfo(joinPath(dataFolderPath(), subFolder)).canonicalFilePath();
    const QString given = QFileInfo(filePath).filePath();
    if (!given.startsWith(base, Qt::CaseInsensitive))
        return given;
    return QDir(base.isEmpty() ? dataFolderPath() : base).relativeFilePath(given);
}

bool isInsideFolder(const QString& folderA, const QString& folderB)
{
    return QFileInfo(inDataFolder(folderA))
        .absoluteFilePath()
        .startsWith(QFileInfo(inDataFolder(folderB)).absoluteFilePath(), Qt::CaseSensitive);
}

namespace {

// The canonical form of a path that may not exist yet: its nearest existing ancestor made
// canonical, followed by the rest as cleaned.
QString canonicalOrCleaned(const QString& path)
{
    const QString cleaned =
        QDir::cleanPath(QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath());
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return cleaned;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : QDir::cleanPath(canonical + rest);
}

} // namespace

bool isPathInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString inner = canonicalOrCleaned(path);
    QString outer = canonicalOrCleaned(folder);
    if (inner == outer)
        return true;
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    return inner.startsWith(outer);
}

namespace {

// Rebuilds the visible folders of source below destination and hands each visible file
// to place(from, to).
template <typename Place>
void mirrorFolder(const QString& source, const QString& destination, Place place)
{
    const QDir sourceFolder(source);
    if (!sourceFolder.exists())
        return;
    for (const QString& name : sourceFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = joinPath(destination, name);
        QDir().mkpath(target);
        mirrorFolder(joinPath(source, name), target, place);
    }
    for (const QString& name : sourceFolder.entryList(QDir::Files))
        place(joinPath(source, name), joinPath(destination, name));
}

} // namespace

void copyFolderRecursively(const QString& source, const QString& destination)
{
    mirrorFolder(source, destination, [](const QString& from, const QString& to) { QFile::copy(from, to); });
}

void linkFolderRecursively(const QString& source, const QString& destination)
{
    mirrorFolder(source, destination, [](const QString& from, const QString& to) {
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::copy(from, to);
    });
}

rapidxml::xml_node<char>* findXmlElementInFile(const std::string& path, const std::string& tag, const std::string& name,
                                               rapidxml::xml_document<char>& document, std::vector<char>& buffer)
{
    readXmlFile(path, buffer, document);
    const XmlNode* root = document.first_node();
    if (!root)
        return nullptr;
    for (XmlNode* node = root->first_node(); node; node = nextInDocumentOrder(node, root)) {
        if (!isElementNamed(node, tag))
            continue;
        const rapidxml::xml_attribute<char>* nameAttribute = node->first_attribute("Name");
        if (nameAttribute && attributeValue(nameAttribute) == name)
            return node;
    }
    return nullptr;
}

QMap<QString, QString> findXmlElementsInFile(QWidget* parent, const std::string& path, const std::string& tag,
                                             const std::string& keyAttribute, const std::string& valueAttribute,
                                             bool showError)
{
    const WaitCursorGuard waitCursor;
    QMap<QString, QString> values;
    XmlDocument document;
    std::vector<char> buffer;
    const XmlNode* root = readRootElement(parent, path, showError, buffer, document);
    if (!root)
        return values;
    for (XmlNode* node = root->first_node(); node; node = nextInDocumentOrder(node, root)) {
        if (!isElementNamed(node, tag))
            continue;
        const QString key = attributeText(node, keyAttribute);
        if (!key.isEmpty())
            values.insert(key, attributeText(node, valueAttribute));
    }
    return values;
}

bool xmlFileHasElement(QWidget* parent, const std::string& path, const std::string& tag, bool showError)
{
    const WaitCursorGuard waitCursor;
    XmlDocument document;
    std::vector<char> buffer;
    const XmlNode* root = readRootElement(parent, path, showError, buffer, document);
    if (!root)
        return false;
    for (const XmlNode* child = root->first_node(); child; child = child->next_sibling()) {
        if (isElementNamed(child, tag))
            return true;
    }
    return false;
}

WaitCursorGuard::WaitCursorGuard()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursorGuard::~WaitCursorGuard()
{
    QApplication::restoreOverrideCursor();
}
