#include "remote/myqmlinterface.h"

#include "app/mynativeeventfilter.h"
#include "app/numberfunctions.h"
#include "app/qmlinterfacekeys.h"
#include "app/textclassification.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "platform/desktopservices.h"
#include "remote/customquickview.h"
#include "remote/interfacefolders.h"
#include "remote/qmlviewstacking.h"

#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>

#include <algorithm>

namespace {

QList<MyQMLInterface*> shownInterfaces;

const char cdzExecuteSignature[] = "cdzExecute(QString,QString,QString)";
const char noViewerMessage[] = "Error: No valid QML viewer (quickView or quickWidget) is initialized!";
// A root object that gives no size of its own is shown at this size.
constexpr int fallbackWidth = 640;
constexpr int fallbackHeight = 480;
// The margin left around a widget-hosted interface that keeps its proportions.
constexpr int hostMargin = 10;

InterfaceFolders currentFolders()
{
    return mainWindow ? mainWindow->interfaceFolders() : InterfaceFolders{};
}

// The value of a pushed text as the type QML gave for it.
QVariant convertedValue(const QString& type, const QString& text)
{
    if (type == QLatin1String("bool"))
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (type == QLatin1String("int"))
        return text.toInt();
    if (type == QLatin1String("double"))
        return text.toDouble();
    if (type == QLatin1String("float"))
        return text.toFloat();
    return text;
}

void connectRootSignal(QQuickItem* root, MyQMLInterface* receiver)
{
    const QMetaObject* meta = root->metaObject();
    if (meta->indexOfSignal(cdzExecuteSignature) < 0)
        return;
    QObject::connect(root, SIGNAL(cdzExecute(QString, QString, QString)), receiver,
                     SLOT(onCdzExecuteReceived(QString, QString, QString)), Qt::UniqueConnection);
}

void disconnectRootSignal(QQuickItem* root, MyQMLInterface* receiver)
{
    if (root && root->metaObject()->indexOfSignal(cdzExecuteSignature) >= 0)
        QObject::disconnect(root, SIGNAL(cdzExecute(QString, QString, QString)), receiver,
                            SLOT(onCdzExecuteReceived(QString, QString, QString)));
}

} // namespace

MyQMLInterface::MyQMLInterface(QObject* parent, QQuickWidget* host, uint32_t flags, const QString& name, float opacity)
    : QObject(parent)
    , quickWidget(host)
    , interfaceName(name)
    , instance(QString::fromStdString(makeUniqueId()))
    , interfaceFlags(flags)
    , windowOpacity(opacity)
{
    if (flags & widgetHostedFlag) {
        if (!host)
            return;
        connect(host, &QQuickWidget::statusChanged, this, [this](QQuickWidget::Status s) { onStatusChanged(s); });
        // A tab deleted from the main window takes its interface with it.
        connect(host, &QObject::destroyed, this, &QObject::deleteLater);
        return;
    }
    quickWidget = nullptr;
    quickView = new CustomQuickView(this);
    quickView->installEventFilter(new MyNativeEventFilter(quickView));
    connect(quickView, &QObject::destroyed, this, [this] {
        forgetWindowKey();
        deleteLater();
    });
    connect(quickView, &QQuickView::statusChanged, this, [this](QQuickView::Status s) { onStatusChanged(s); });
}

MyQMLInterface::~MyQMLInterface()
{
    shownInterfaces.removeAll(this);
    forgetWindowKey();
    disconnectRootSignal(rootObject(), this);
    if (quickView) {
        quickView->setSource(QUrl());
        quickView->disconnect();
        quickView->engine()->clearComponentCache();
        quickView->close();
        quickView->deleteLater();
    } else if (quickWidget) {
        quickWidget->setSource(QUrl());
        quickWidget->disconnect(this);
        quickWidget->engine()->clearComponentCache();
        quickWidget->close();
        quickWidget->deleteLater();
    }
    forgetAlwaysOnTopSuspension(this);
}

CustomQuickView* MyQMLInterface::view() const
{
    return quickView;
}

QQuickWidget* MyQMLInterface::widget() const
{
    return quickWidget;
}

QWindow* MyQMLInterface::hostWindow() const
{
    if (quickView)
        return quickView;
    return quickWidget ? findWindowOfObject(quickWidget) : nullptr;
}

QQmlEngine* MyQMLInterface::engine() const
{
    if (quickView)
        return quickView->engine();
    return quickWidget ? quickWidget->engine() : nullptr;
}

QQuickItem* MyQMLInterface::rootObject() const
{
    if (quickView)
        return quickView->rootObject();
    return quickWidget ? quickWidget->rootObject() : nullptr;
}

void MyQMLInterface::loadQmlFile(const QString& path)
{
    if (!engine()) {
        qCritical("%s", noViewerMessage);
        return;
    }
    qmlFilePath = path;
    shownPath = toInterfaceDisplayPath(currentFolders(), isFactoryInterface(), path);
    pathId = hashString(shownPath);
    const QUrl source = QUrl::fromLocalFile(path);
    const QString importPath = interfaceImportPath(currentFolders());
    if (quickView) {
        quickView->setTitle(isFactoryInterface() ? QStringLiteral("[Factory] ") + interfaceName : interfaceName);
        setContextProperties(quickView->rootContext());
        quickView->engine()->addImportPath(importPath);
        quickView->setSource(source);
        return;
    }
    quickWidget->hide();
    quickWidget->setResizeMode(QQuickWidget::SizeViewToRootObject);
    setContextProperties(quickWidget->rootContext());
    quickWidget->engine()->addImportPath(importPath);
    quickWidget->setSource(source);
}

void MyQMLInterface::setContextProperties(QQmlContext* context)
{
    if (!context) {
        qCritical("Error: Invalid QQmlContext!");
        return;
    }
    handler.setQmlInterface(this);
    context->setContextProperty(QStringLiteral("cadenzio"), this);
    context->setContextProperty(QStringLiteral("cdzMenuHandler"), &handler);
    if (quickView)
        context->setContextProperty(QStringLiteral("quickView"), quickView.data());
    else
        context->setContextProperty(QStringLiteral("quickWidget"), quickWidget.data());
}

bool MyQMLInterface::isFactoryInterface() const
{
    if (!mainWindow || qmlFilePath.isEmpty())
        return false;
    return isPathInsideFolder(QFileInfo(qmlFilePath).absolutePath(), mainWindow->interfaceFolders().factoryFolder);
}

int MyQMLInterface::contextFlags() const
{
    return isFactoryInterface() ? factoryInterfaceContext : userInterfaceContext;
}

// Status changes arrive while the view is still busy with them: showing waits for the
// event loop.
void MyQMLInterface::onStatusChanged(int status)
{
    loadStatus = status;
    if (status == Ready)
        QMetaObject::invokeMethod(this, &MyQMLInterface::showInterface, Qt::QueuedConnection);
    else if (status == Error)
        reportLoadErrors();
}

void MyQMLInterface::reportLoadErrors()
{
    qCritical("Failed to load QML file!");
    const QList<QQmlError> errors = quickView     ? quickView->errors()
                                    : quickWidget ? quickWidget->errors()
                                                  : QList<QQmlError>();
    for (const QQmlError& error : errors)
        qDebug("QML Error: %s", qUtf8Printable(error.toString()));
}

void MyQMLInterface::showInterface()
{
    if (!quickView && !quickWidget) {
        qCritical("%s", noViewerMessage);
        return;
    }
    QQuickItem* root = rootObject();
    if (quickView) {
        quickView->setResizeMode(QQuickView::SizeRootObjectToView);
        addAlwaysOnTopMenuItems(quickView);
        quickView->setOpacity(windowOpacity);
        quickView->show();
        if (mainWindow) {
            ++mainWindow->nbOfInterfaceExecutions;
            qInfo("nbOfInterfaceExecutions = %d", mainWindow->nbOfInterfaceExecutions);
        }
    }
    if (root)
        connectRootSignal(root, this);
    if (!shownInterfaces.contains(this))
        shownInterfaces.append(this);
    if (quickView)
        setQmlInterfaceWindowKey(this, pathId);
    if (!root)
        return;
    if (quickView) {
        showInWindow(root);
        return;
    }
    fitWidget(root);
    quickWidget->show();
}

void MyQMLInterface::showInWindow(QQuickItem* root)
{
    const int width = int(root->property("width").toReal());
    const int height = int(root->property("height").toReal());
    // A root without a size of its own would make an empty window.
    if (width > 0 && height > 0)
        quickView->resize(width, height);
    else
        quickView->resize(fallbackWidth, fallbackHeight);
    applyAlwaysOnTop(quickView, interfaceFlags & alwaysOnTopFlag);
}

void MyQMLInterface::fitWidget(QQuickItem* root)
{
    if (interfaceFlags & fillHostFlag) {
        quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
        return;
    }
    const QWidget* parent = quickWidget->parentWidget();
    if (!parent)
        return;
    const qreal availableWidth = parent->width() - 2 * hostMargin;
    const qreal availableHeight = parent->height() - 2 * hostMargin;
    const qreal width = root->property("width").toReal();
    const qreal height = root->property("height").toReal();
    quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // A root without a size of its own has no proportions to keep: it takes the space.
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0) {
        quickWidget->setFixedSize(std::max(int(availableWidth), 1), std::max(int(availableHeight), 1));
        return;
    }
    const qreal ratio = width / height;
    if (availableWidth > availableHeight * ratio)
        quickWidget->setFixedSize(int(availableHeight * ratio), int(availableHeight));
    else
        quickWidget->setFixedSize(int(availableWidth), int(availableWidth / ratio));
}

void MyQMLInterface::reloadQmlFile()
{
    QQmlEngine* qmlEngine = nullptr;
    if (quickView) {
        qmlEngine = quickView->engine();
    } else if (quickWidget) {
        qmlEngine = quickWidget->engine();
        quickWidget->hide();
    }
    if (!qmlEngine) {
        qCritical("Error: Neither CustomQuickView nor QQuickWidget is initialized!");
        return;
    }
    qmlEngine->clearComponentCache();
    qmlEngine->addImportPath(interfaceImportPath(currentFolders()));
    const QUrl source = QUrl::fromLocalFile(qmlFilePath);
    if (quickView) {
        quickView->setSource(source);
        return;
    }
    quickWidget->setSource(source);
    quickWidget->show();
}

void MyQMLInterface::registerProperty(const QString& propertyName, const QString& type)
{
    watched.insert(propertyName);
    types[propertyName] = type;
    requestPropertyValue(propertyName);
}

void MyQMLInterface::requestPropertyValue(const QString& name)
{
    if (mainWindow && watched.contains(name))
        mainWindow->pushVariableToQmlInterface(this, name);
}

void MyQMLInterface::setPropertyFromText(const QString& name, const QString& text)
{
    if (!watched.contains(name))
        return;
    const QVariant value = convertedValue(types.value(name), text);
    const auto existing = values.constFind(name);
    if (existing != values.constEnd() && *existing == value)
        return;
    values.insert(name, value);
    Q_EMIT propertyChanged(name, value);
    Q_EMIT propertiesChanged();
}

void MyQMLInterface::onCdzExecuteReceived(QString type, QString action, QString parameters)
{
    Q_EMIT cdzExecute(type, action, parameters);
}

void MyQMLInterface::bringToFront()
{
    if (quickView) {
        quickView->show();
        quickView->raise();
        quickView->requestActivate();
        return;
    }
    if (!quickWidget)
        return;
    quickWidget->show();
    quickWidget->setFocus();
    for (QWidget* ancestor = quickWidget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->isHidden())
            ancestor->show();
    }
    QWidget* top = quickWidget->window();
    top->show();
    top->raise();
    top->activateWindow();
    if (QQuickItem* root = quickWidget->rootObject())
        root->forceActiveFocus();
}

bool MyQMLInterface::openQmlFileExternally() const
{
    return !qmlFilePath.isEmpty() && textFileOpener(QFileInfo(qmlFilePath).absoluteFilePath());
}

void MyQMLInterface::clearComponentCache()
{
    if (QQmlEngine* qmlEngine = engine())
        qmlEngine->clearComponentCache();
}

void MyQMLInterface::forgetWindowKey()
{
    setQmlInterfaceWindowKey(this, 0);
}

const QList<MyQMLInterface*>& shownQmlInterfaces()
{
    return shownInterfaces;
}

bool isQmlInterfaceWindow(quintptr nativeHandle)
{
    for (const MyQMLInterface* shown : shownInterfaces) {
        if (shown->view() && shown->view()->handle() && shown->view()->winId() == nativeHandle)
            return true;
    }
    return false;
}

QString interfaceScriptFolder(const MyQMLInterface* qmlInterface)
{
    const InterfaceFolders folders = currentFolders();
    const bool factory = qmlInterface && qmlInterface->isFactoryInterface();
    return (factory ? folders.factoryFolder : folders.dataFolder) + QStringLiteral("/./Scripts");
}
