/*
 * Gives table cells an integer sort key, which sorting reaches through the virtual operator<;
 * clone() copies the whole cell, so the key goes with it.
 */
#include "preferences/customtablewidgetitem.h"

CustomTableWidgetItem::CustomTableWidgetItem(const QString& text, int sortKey)
    : QTableWidgetItem(text)
    , sortKey(sortKey)
{
}

CustomTableWidgetItem::~CustomTableWidgetItem() = default;

QTableWidgetItem* CustomTableWidgetItem::clone() const
{
    return new CustomTableWidgetItem(*this);
}

bool CustomTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    if (const auto* keyed = dynamic_cast<const CustomTableWidgetItem*>(&other))
        return sortKey < keyed->sortKey;
    return QTableWidgetItem::operator<(other);
}
