/*
 * Derives OSC addresses from the widget tree and finds widgets by them. Each widget with the
 * "oscAddress" property gives one or more levels, and each level lists alternative spellings;
 * widgetOscAddresses gathers them from the outermost widget inwards, and expandOscAddressLevels
 * turns them into full addresses. The tooltip and the search by full address both build on these
 * two, so what is shown and what is found agree.
 */
#include "remote/oscaddresses.h"

#include "app/textfunctions.h"
#include "engine/fxchain.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>

namespace {

const char* const addressProperty = "oscAddress";

bool hasOscAddress(const QObject* object)
{
    // A property that was never set is invalid; one set to an empty text still counts as an
    // address.
    return object->property(addressProperty).isValid();
}

// The chain a strip shows, or null for any other widget.
const FxChain* stripChain(const QWidget* widget)
{
    if (auto* strip = qobject_cast<const ChainWidget*>(widget))
        return strip->chain;
    // A mixer strip may have no chain widget, which gives no chain.
    if (auto* mixer = qobject_cast<const ConsoleWidget*>(widget))
        return mixer->chainWidget ? mixer->chainWidget->chain : nullptr;
    return nullptr;
}

// The levels one widget with the property gives; hasControl is set by control words.
void appendOwnLevels(const QWidget* widget, QList<OscAddressLevel>& levels, bool& hasControl)
{
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        // The control word comes before the widget's own name: a checkable button "mute" answers
        // to /buttonClick/mute and /buttonState/mute.
        levels.append(button->isCheckable() ? OscAddressLevel{"buttonClick", "buttonState"}
                                            : OscAddressLevel{"buttonClick"});
        hasControl = true;
    } else if (qobject_cast<const QSlider*>(widget)) {
        levels.append(OscAddressLevel{"slider", "slider/db", "slider/value"});
        hasControl = true;
    }
    levels.append(OscAddressLevel{widget->property(addressProperty).toString()});
    // A strip can be addressed by place or by name: list index 1 with the name "Lead Vox" gives
    // "2" or "Lead_Vox".
    if (const FxChain* chain = stripChain(widget))
        levels.append(OscAddressLevel{QString::number(chain->listIndex() + 1), oscChainName(chain->Name)});
}

} // namespace

void widgetOscAddresses(const QWidget* widget, QList<OscAddressLevel>& levels, bool& hasControl)
{
    // Levels are added to the list and hasControl is never set back to false, so callers start
    // with an empty list and false. A widget without the property still gets the levels of its
    // ancestors.
    QList<const QWidget*> carriers;
    for (const QWidget* each = widget; each; each = each->parentWidget()) {
        if (hasOscAddress(each))
            carriers.prepend(each);
    }
    for (const QWidget* carrier : carriers)
        appendOwnLevels(carrier, levels, hasControl);
}

QStringList expandOscAddressLevels(const QList<OscAddressLevel>& levels)
{
    // Without this test, no levels would give one empty address instead of none.
    if (levels.isEmpty())
        return {};
    // Starting from one empty text, each level multiplies the list: {a, b} then {c, d} gives /a/c,
    // /a/d, /b/c and /b/d.
    QStringList addresses{QString()};
    for (const OscAddressLevel& level : levels) {
        QStringList longer;
        for (const QString& start : std::as_const(addresses)) {
            for (const QString& alternative : level)
                longer.append(start + QLatin1Char('/') + alternative);
        }
        addresses = longer;
    }
    return addresses;
}

QStringList controlOscAddresses(const QWidget* widget)
{
    QList<OscAddressLevel> levels;
    bool hasControl = false;
    widgetOscAddresses(widget, levels, hasControl);
    // A strip or container outside any button or slider has levels but nothing to operate, so it
    // gives no address.
    return hasControl ? expandOscAddressLevels(levels) : QStringList();
}

bool showOscAddressToolTip(QObject* object, QEvent* event, QString& logText)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // False tells the caller that no tooltip was shown here.
    if (!widget || !hasOscAddress(widget))
        return false;
    QString tip = widget->toolTip();
    const QStringList addresses = controlOscAddresses(widget);
    if (!addresses.isEmpty()) {
        tip += QStringLiteral("\n\nOSC Address:");
        logText += QStringLiteral("\nOSC Address of ") + widget->objectName() + QLatin1Char(':');
        for (const QString& address : addresses) {
            tip += QLatin1Char('\n') + address;
            logText += QLatin1Char('\n') + address;
        }
    }
    // Any other event, or a null one, puts the tooltip at the mouse pointer.
    auto* help = dynamic_cast<QHelpEvent*>(event);
    const QPoint where = help ? help->globalPos() : QCursor::pos();
    QToolTip::showText(where, tip, widget);
    return true;
}

// Depth first, each child before its own children, as Qt searches children; the walk
// stops at the first match and makes no list.
QWidget* findWidgetByOscAddress(const QWidget* root, const QString& address, const char* className)
{
    // The root itself is not tested, only what lies below it. The address here is a widget's own
    // property text, not a full path.
    if (!root)
        return nullptr;
    for (QObject* child : root->children()) {
        if (!child->isWidgetType())
            continue;
        auto* widget = static_cast<QWidget*>(child);
        // Subclasses of the named class match too. A widget of another class is not compared, but
        // its children are still searched.
        if (widget->inherits(className)) {
            const QVariant own = widget->property(addressProperty);
            if (own.isValid() && own.toString() == address)
                return widget;
        }
        if (QWidget* found = findWidgetByOscAddress(widget, address, className))
            return found;
    }
    return nullptr;
}

QWidget* findWidgetByFullOscAddress(const QWidget* root, const QString& address)
{
    // Addresses are rebuilt for each widget below the root, so the cost grows with the whole tree.
    // The text must match in full, leading slash included. Unlike controlOscAddresses this also
    // finds widgets without a control word.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        QList<OscAddressLevel> levels;
        bool hasControl = false;
        widgetOscAddresses(widget, levels, hasControl);
        if (expandOscAddressLevels(levels).contains(address)) {
            qDebug("Found!");
            return widget;
        }
    }
    return nullptr;
}

QList<QByteArray> oscAddressParts(const QString& address)
{
    QList<QByteArray> parts;
    // The text is split as UTF-8, so the parts are UTF-8 bytes.
    for (const std::string& part : splitOnChar(address.toStdString(), '/', false))
        parts.append(QByteArray::fromStdString(part));
    return parts;
}

QString oscChainName(const QString& name)
{
    // replace() changes its text in place, so it works on a copy. "Lead Vox" and "Lead_Vox" come
    // out the same.
    QString written = name;
    return written.replace(QLatin1Char(' '), QLatin1Char('_'));
}
