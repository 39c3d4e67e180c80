/*
 * Turns the result of loading a module into lines of text and reads such text back. Fields are
 * separated by tabs and texts are percent-encoded, so a tab or newline inside a name cannot break
 * the layout. The first line gives the kind of report, class lines follow only for a loaded
 * module, and a last line "end" closes it. The reader checks counts, sizes and numbers as it goes
 * and stops at the first line that does not fit. Writer and reader must agree on the field order.
 */
#include "platform/vst3/modulescanreport.h"

#include <QList>

#include <cctype>
#include <cmath>
#include <cstring>

namespace VST3::Hosting {

namespace {

// Far beyond any real module, low enough that a report cannot flood the program.
constexpr qsizetype maximumClasses = 4096;
// Applies to one text after decoding, not to its longer percent-encoded form.
constexpr qsizetype maximumFieldBytes = 4096;
constexpr qsizetype classFieldsBeforeSubCategories = 9; // "class" and eight fields

// A name "A", tab, "B" becomes "A%09B". An empty text gives an empty field, which still counts
// when the line is split.
QByteArray encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toPercentEncoding();
}

QByteArray line(const QByteArrayList& fields)
{
    return fields.join('\t') + '\n';
}

QByteArray classLine(const ClassInfo& info)
{
    // readClass() takes these fields by index, from 1 for the ID to 8 for the flags. The
    // subcategories come last because their number varies.
    QByteArrayList fields{"class",
                          QByteArray(info.ID.bytes, 16).toHex(),
                          QByteArray::number(info.cardinality),
                          encoded(info.category),
                          encoded(info.name),
                          encoded(info.vendor),
                          encoded(info.version),
                          encoded(info.sdkVersion),
                          QByteArray::number(info.classFlags)};
    for (const std::string& subCategory : info.subCategories)
        fields.append(encoded(subCategory));
    return line(fields);
}

bool decodeText(const QByteArray& field, std::string& out)
{
    const QByteArray text = QByteArray::fromPercentEncoding(field);
    if (text.size() > maximumFieldBytes)
        return false;
    out = text.toStdString();
    return true;
}

// Both checks come before the copy because fromHex skips characters that are not hex digits: a bad
// field could decode to fewer than the 16 bytes that memcpy reads.
bool decodeClassId(const QByteArray& field, Uid& out)
{
    if (field.size() != 32)
        return false;
    for (const char digit : field) {
        if (!std::isxdigit(static_cast<unsigned char>(digit)))
            return false;
    }
    std::memcpy(out.bytes, QByteArray::fromHex(field).constData(), 16);
    return true;
}

// The count is tested first, so the fixed indexes below exist. On failure info may be partly
// filled, and the caller drops it.
bool readClass(const QByteArrayList& fields, ClassInfo& info)
{
    if (fields.size() < classFieldsBeforeSubCategories || !decodeClassId(fields[1], info.ID))
        return false;
    bool cardinalityOk = false;
    bool flagsOk = false;
    info.cardinality = fields[2].toInt(&cardinalityOk);
    info.classFlags = fields[8].toUInt(&flagsOk);
    if (!cardinalityOk || !flagsOk || !decodeText(fields[3], info.category) || !decodeText(fields[4], info.name)
        || !decodeText(fields[5], info.vendor) || !decodeText(fields[6], info.version)
        || !decodeText(fields[7], info.sdkVersion))
        return false;
    for (qsizetype index = classFieldsBeforeSubCategories; index < fields.size(); ++index) {
        std::string subCategory;
        if (!decodeText(fields[index], subCategory))
            return false;
        info.subCategories.push_back(std::move(subCategory));
    }
    return true;
}

bool readModuleLine(const QByteArrayList& fields, ModuleScanReport& report)
{
    // Stays false when the line does not have exactly three fields, which makes the return below
    // fail before it reads fields[1].
    bool timeOk = false;
    report.kind = ModuleScanReport::Kind::loaded;
    report.loadingMs = fields.size() == 3 ? fields[2].toDouble(&timeOk) : 0.0;
    return timeOk && std::isfinite(report.loadingMs) && report.loadingMs >= 0.0
           && decodeText(fields[1], report.factoryVendor);
}

// Reads the first line of the report, which says what kind of report it is.
bool readFirstLine(const QByteArrayList& fields, ModuleScanReport& report)
{
    if (fields.first() == "module")
        return readModuleLine(fields, report);
    if (fields.size() != 2)
        return false;
    if (fields.first() == "refused")
        report.kind = ModuleScanReport::Kind::refused;
    else if (fields.first() == "threw")
        report.kind = ModuleScanReport::Kind::threw;
    else
        return false;
    return decodeText(fields[1], report.message);
}

bool refuse(std::string& problem, const std::string& reason)
{
    problem = reason;
    return false;
}

} // namespace

QByteArray moduleScanReportText(const ModuleScanReport& report)
{
    QByteArray text;
    switch (report.kind) {
    case ModuleScanReport::Kind::loaded:
        // The time is written with three decimals, so 12.34567 is read back as 12.346.
        text = line({"module", encoded(report.factoryVendor), QByteArray::number(report.loadingMs, 'f', 3)});
        for (const ClassInfo& info : report.classes)
            text += classLine(info);
        break;
    case ModuleScanReport::Kind::refused:
        text = line({"refused", encoded(report.message)});
        break;
    case ModuleScanReport::Kind::threw:
        text = line({"threw", encoded(report.message)});
        break;
    }
    return text + "end\n";
}

// Fills report from the text, or returns false with the reason in problem. After a failure report
// may hold the kind and the classes read so far, so it counts only when the result is true.
bool readModuleScanReport(const QByteArray& text, ModuleScanReport& report, std::string& problem)
{
    report = ModuleScanReport();
    // A report cut off midway lacks this ending. The newline in front of "end" is part of the
    // test, so at least one line, even an empty one, comes before it.
    if (!text.endsWith("\nend\n"))
        return refuse(problem, "the report does not end with \"end\"");
    // Drops the newline before "end" as well, so the split leaves no empty last line: "refused",
    // tab, "x" and the ending give exactly one line.
    const QByteArrayList lines = text.chopped(5).split('\n');
    // The extra one is the first line, so 4097 lines still pass.
    if (lines.size() > maximumClasses + 1)
        return refuse(problem, "the report names more than " + std::to_string(maximumClasses) + " classes");
    if (!readFirstLine(lines.first().split('\t'), report))
        return refuse(problem, "the first line of the report cannot be read");
    if (report.kind != ModuleScanReport::Kind::loaded && lines.size() > 1)
        return refuse(problem, "the report goes on after its first line");
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArrayList fields = lines[index].split('\t');
        // Made anew for each line, since readClass() appends to the subcategories.
        ClassInfo info;
        if (fields.first() != "class" || !readClass(fields, info))
            return refuse(problem, "line " + std::to_string(index + 1) + " of the report cannot be read");
        report.classes.push_back(std::move(info));
    }
    return true;
}

} // namespace VST3::Hosting
