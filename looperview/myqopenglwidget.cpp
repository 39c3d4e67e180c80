#include "looperview/myqopenglwidget.h"

#include "engine/fxchain.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include <QRegularExpression>

MyQOpenGLWidget::MyQOpenGLWidget(QWindow* parent, UpdateBehavior behavior)
    : QOpenGLWindow(behavior, parent)
{
}

MyQOpenGLWidget::~MyQOpenGLWidget() = default;

void MyQOpenGLWidget::setChordsViewer(ChordsViewer* viewer)
{
    chordsViewer = viewer;
}

void MyQOpenGLWidget::setSongChains(std::vector<FxChain*>* chains)
{
    songChains = chains;
}

void MyQOpenGLWidget::setSong(Song* newSong)
{
    song = newSong;
}

void MyQOpenGLWidget::setInformationLabel(QLabel* label)
{
    informationLabel = label;
}

// The grid follows the zoom, which the view's display work brings.
void MyQOpenGLWidget::updateGridVisibility()
{
}

double MyQOpenGLWidget::setFrameRateDivider(double wantedRate)
{
    const double screenRate = song && song->screenRefreshRate > 0.0 ? song->screenRefreshRate : 60.0;
    swapInterval = 1;
    for (int interval = 4; interval > 1; --interval) {
        if (screenRate / interval >= wantedRate) {
            swapInterval = interval;
            break;
        }
    }
    QSurfaceFormat surface = format();
    surface.setSwapInterval(swapInterval);
    setFormat(surface);
    return screenRate / swapInterval;
}

void MyQOpenGLWidget::setGfxSubSampling(int value)
{
    gfxSubSampling = value;
}

void MyQOpenGLWidget::setAmplitudeFullScale(float gain)
{
    amplitudeFullScale = gain;
    amplitudeHalfScale = gain / 2.0f;
}

void MyQOpenGLWidget::setSnappingResolution(int resolution)
{
    snappingResolution = resolution;
}

Loop* MyQOpenGLWidget::getSelectedLoop() const
{
    return selectedLoops.empty() ? nullptr : selectedLoops.front();
}

QStringList MyQOpenGLWidget::typedTextFields() const
{
    if (typedText.isEmpty())
        return {};
    static const QRegularExpression separator(QStringLiteral(";(?=(?:[^\"]*\"[^\"]*\")*[^\"]*$)"));
    return typedText.split(separator);
}

// Every track is shown until the view can hide tracks.
bool MyQOpenGLWidget::isChainShown(const FxChain* chain) const
{
    return true;
}

Loop* MyQOpenGLWidget::findLoopAtPosition(const FxChain* chain, int loopType, double position) const
{
    if (!chain || !chain->track)
        return nullptr;
    const float at = float(position);
    for (Loop* loop : chain->track->loops) {
        if ((loopType == 0 || loop->loopType == loopType) && float(loop->startBeat) <= at && float(loop->endBeat) >= at)
            return loop;
    }
    return nullptr;
}
