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
