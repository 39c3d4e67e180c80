#include "lyrics/chordsviewer.h"

#include <QTextBlock>

ChordsViewer::ChordsViewer(QWidget* parent)
    : QWidget(parent)
{
}

bool ChordsViewer::readDefaultSongFormat(const QString& path)
{
    return false;
}

int ChordsViewer::lineType(int index) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    return block.isValid() ? block.userState() : -1;
}

bool ChordsViewer::lineText(int index, QString& text, const MyUserData*& data) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    if (!block.isValid())
        return false;
    text = block.text();
    data = index >= 0 && size_t(index) < lineData.size() ? &lineData[size_t(index)] : nullptr;
    return true;
}
