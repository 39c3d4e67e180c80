// The sheet in the song document (the SongChords element), new sheets and the song format.
#include "app/messagelog.h"
#include "lyrics/autoformatpause.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"
#include "lyrics/songformatdialog.h"
#include "mainwindow/windowtarno2.h"

#include <QRadioButton>
#include <QScrollBar>

namespace {

constexpr const char* songChordsElement = "SongChords";
// Every attribute the element is known to hold; the others are kept as read.
const std::initializer_list<const char*> knownAttributes{
    "nbColumn",    "pointSize",    "sliderLeft",  "sliderCenter", "sliderRight", "Title",        "firstChordBar",
    "textScale",   "barBetweenChords", "showSongSections", "symbol1", "symbol2", "symbol3", "symbol4",
    "symbol5",     "symbol6",      "variation1",  "variation2",   "variation3",  "variation4",   "variation5",
    "variation6",  "showSymbol1",  "showSymbol2", "showSymbol3",  "showSymbol4", "showSymbol5",  "showSymbol6",
    "imagesDir",   "imagesSuffix", "Text"};

// Indexes count from 0 in the arrays and from 1 in the document: index 0 of "symbol" gives
// "symbol1".
QByteArray numbered(const char* stem, int index)
{
    return QByteArray(stem) + QByteArray::number(index + 1);
}

const QString songSource = QStringLiteral("the song's chord sheet (SongChords)");

} // namespace

bool ChordsViewer::readDefaultSongFormat(const QString& path)
{
    return readDefaultSongFormatFile(path, *this);
}

// Besides the text, this drops an unshown sheet, which lets the editors take typing again, and the
// unknown attributes and elements of the previous song, which would otherwise be written into the
// next one.
void ChordsViewer::newDocument()
{
    const AutoFormatPause pause(this);
    document.clear();
    showUnshownSheet(QString());
    songTitle = QStringLiteral("New");
    songAuthor.clear();
    setWindowTitle(songTitle);
    readDefaultSongFormat(defaultFormatPath);
    unknownAttributes.clear();
    unknownElements.clear();
    noteLineDataChanged();
}

// A null root or a missing element is no error: the song gets an empty sheet in the default
// format. Since newDocument runs first, attributes missing from the element keep those defaults
// and not the values of the song open before.
void ChordsViewer::readSongChords(const XmlNode* root)
{
    const AutoFormatPause pause(this);
    const XmlNode* element = root ? root->first_node(songChordsElement) : nullptr;
    textEdit->clear();
    newDocument();
    if (element)
        readSongChordsElement(element);
    // A dialog that is open would still show the previous song's values, and applying it would
    // write them over the ones just read.
    if (songFormatDialog && songFormatDialog->isVisible())
        fillSongFormatDialog();
    setWindowTitle(songTitle);
    // Bars and colours depend on the format, so they are computed once all attributes are in. The
    // undo history is cleared last, so that undo cannot step back into the loading or the previous
    // song.
    refreshDocument();
    document.clearUndoRedoStacks();
}

// Each attribute present is applied; a number that does not read is logged and counts as
// absent, and the rest of the element is still read, so the sheet is never lost.
void ChordsViewer::readSongChordsElement(const XmlNode* element)
{
    int32_t columns = nbColumn;
    if (element->first_attribute("nbColumn") && readXmlNumber(songSource, element, "nbColumn", columns)) {
        // The number is kept even when it is outside 1 to 3, and is saved again as read; the
        // buttons and the layout then stay as they are.
        nbColumn = columns;
        QRadioButton* radios[] = {radioButton, radioButton_2, radioButton_3};
        if (columns >= 1 && columns <= 3) {
            radios[columns - 1]->setChecked(true);
            showColumns(columns);
        }
    }
    float size = pointSize;
    // size starts from the present value, so a missing or unreadable attribute changes nothing. A
    // size outside 1 to 200 is ignored rather than clamped.
    readXmlNumber(songSource, element, "pointSize", size);
    if (size >= 1.0f && size <= 200.0f)
        pointSize = size;
    readXmlText(element, "imagesDir", imagesDir);
    readXmlText(element, "imagesSuffix", imagesSuffix);
    // The text has to be in before the slider positions below, because a scroll bar clamps a value
    // to the range its content gives it.
    if (const XmlAttribute* text = element->first_attribute("Text"))
        setHtml(xmlAttributeText(text));
    const std::pair<const char*, MyQTextEdit*> sliders[] = {
        {"sliderLeft", textEdit}, {"sliderCenter", textEditCenter}, {"sliderRight", textEditRight}};
    for (const auto& [name, column] : sliders) {
        int32_t position = column->verticalScrollBar()->value();
        if (readXmlNumber(songSource, element, name, position))
            column->verticalScrollBar()->setValue(position);
    }
    readXmlText(element, "Title", songTitle);
    // The format is gathered in a copy and handed to takeValid in one go, so the values are
    // checked before they reach the sheet.
    SongFormatSettings read = *this;
    // Numbers are read as float and widened. The member is assigned just when the read succeeds,
    // so a missing attribute does not cost the double its precision.
    const auto real = [&](const char* name, double& value) {
        float number = float(value);
        if (readXmlNumber(songSource, element, name, number))
            value = double(number);
    };
    real("firstChordBar", read.firstChordBar);
    real("textScale", read.textScale);
    real("barBetweenChords", read.barBetweenChords);
    // Read as a number, so any value other than 0 turns the sections on.
    double sections = read.showSongSections ? 1.0 : 0.0;
    if (readXmlNumber(songSource, element, "showSongSections", sections))
        read.showSongSections = sections != 0.0;
    for (int i = 0; i < symbolCount; ++i) {
        readXmlText(element, numbered("symbol", i).constData(), read.symbols[size_t(i)]);
        real(numbered("variation", i).constData(), read.variations[size_t(i)]);
        readXmlFlag(songSource, element, numbered("showSymbol", i).constData(), read.showSymbols[size_t(i)]);
    }
    takeValid(read);
    // These copies are written back by writeSongChords, so what this code does not understand
    // survives a load and save. An attribute newly written there must join knownAttributes too, or
    // it would come out twice: once from its member and once from the copy.
    unknownAttributes = unknownXmlAttributes(element, knownAttributes);
    unknownElements = unknownXmlElements(element, {});
}

// A sheet that was refused on loading is written from the kept text, because the document does not
// hold it. Saving from the document in that case would lose the sheet.
XmlNode* ChordsViewer::writeSongChords(XmlDocument& xml)
{
    const AutoFormatPause pause(this);
    const QString html = unshownHtml.isEmpty() ? document.toHtml() : unshownHtml;
    // The sheet is saved whole whatever its size: the next open keeps what it cannot show.
    if (unshownHtml.isEmpty()) {
        if (const QString refusal = SheetDocument::refusalToShow(html); !refusal.isEmpty())
            logMessage(QStringLiteral("The chord sheet %1: it is saved whole, but the song will not show it when it "
                                      "opens; shorten it to see it there")
                           .arg(refusal),
                       true);
    }
    XmlNode* element = xml.allocate_node(rapidxml::node_element, songChordsElement);
    setXmlAttribute(xml, element, "nbColumn", nbColumn);
    setXmlAttribute(xml, element, "pointSize", double(pointSize));
    setXmlAttribute(xml, element, "sliderLeft", textEdit->verticalScrollBar()->value());
    setXmlAttribute(xml, element, "sliderCenter", textEditCenter->verticalScrollBar()->value());
    setXmlAttribute(xml, element, "sliderRight", textEditRight->verticalScrollBar()->value());
    setXmlAttribute(xml, element, "Title", songTitle);
    setXmlAttribute(xml, element, "firstChordBar", firstChordBar);
    setXmlAttribute(xml, element, "textScale", textScale);
    setXmlAttribute(xml, element, "barBetweenChords", barBetweenChords);
    setXmlAttribute(xml, element, "showSongSections", showSongSections ? 1 : 0);
    // The document stores pointers to names and does not copy them, while the array from numbered
    // dies with the statement. The string is therefore allocated in the document's own pool.
    const auto name = [&](const char* stem, int i) { return xml.allocate_string(numbered(stem, i).constData()); };
    for (int i = 0; i < symbolCount; ++i)
        setXmlAttribute(xml, element, name("symbol", i), symbols[size_t(i)]);
    for (int i = 0; i < symbolCount; ++i)
        setXmlAttribute(xml, element, name("variation", i), variations[size_t(i)]);
    for (int i = 0; i < symbolCount; ++i)
        setXmlAttribute(xml, element, name("showSymbol", i), showSymbols[size_t(i)] ? 1 : 0);
    setXmlAttribute(xml, element, "imagesDir", imagesDir);
    setXmlAttribute(xml, element, "imagesSuffix", imagesSuffix);
    setXmlAttribute(xml, element, "Text", html);
    // Copies follow the known attributes, so their place in the element may differ from the one
    // they were read at.
    appendXmlAttributes(xml, element, unknownAttributes);
    for (const XmlElementCopy& child : unknownElements)
        child.appendTo(xml, element);
    return element;
}

// The dialog is created on first use and kept. It is filled at each opening, so values typed
// earlier but not applied do not come back.
void ChordsViewer::on_configureLooper_clicked()
{
    if (!songFormatDialog)
        songFormatDialog = new SongFormatDialog(this);
    fillSongFormatDialog();
    songFormatDialog->show();
    songFormatDialog->raise();
}

void ChordsViewer::fillSongFormatDialog()
{
    songFormatDialog->setSettings(*this);
}

// The dialog's values pass through takeValid as the song's do. The refresh is needed since a
// changed step or first bar moves every chord.
void ChordsViewer::applySongFormat()
{
    if (!songFormatDialog)
        return;
    takeValid(songFormatDialog->settings());
    refreshDocument();
}
