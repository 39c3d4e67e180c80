/*
 * Hosts a QML file in a window, in a view embedded in a page or in a given QQuickWidget, and
 * passes signals and values between its root item and the program. loadQmlFile prepares the engine
 * (watchdog, load budget, context properties) and only then sets the source; the status change
 * that follows queues showInterface, which connects the root's signal, lists the interface and
 * sizes it. Values travel from registerProperty to the main window and come back through
 * setPropertyFromText. quickView is tested before quickWidget throughout, and a set viewContainer
 * is what tells an embedded view from a window.
 */
#include "remote/myqmlinterface.h"

#include "app/messagelog.h"
#include "app/mynativeeventfilter.h"
#include "app/numberfunctions.h"
#include "app/qmlinterfacekeys.h"
#include "app/textclassification.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "platform/desktopservices.h"
#include "remote/customquickview.h"
#include "remote/interfacefolders.h"
#include "remote/qmlloadbudget.h"
#include "remote/qmlviewstacking.h"
#include "remote/qmlwatchdog.h"

#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Raw pointers: showInterface adds an interface once and the destructor takes it out, so no entry
// outlives its object.
QList<MyQMLInterface*> shownInterfaces;

// Written without spaces, since indexOfSignal compares with Qt's normalized form of a signature.
const char cdzExecuteSignature[] = "cdzExecute(QString,QString,QString)";
const char noViewerMessage[] = "Error: No valid QML viewer (quickView or quickWidget) is initialized!";
// A root object that gives no size of its own is shown at this size.
constexpr int fallbackWidth = 640;
constexpr int fallbackHeight = 480;
// The margin left around a widget-hosted interface that keeps its proportions.
constexpr int hostMargin = 10;

InterfaceFolders currentFolders()
{
    // Without a main window the folders are default constructed.
    return mainWindow ? mainWindow->interfaceFolders() : InterfaceFolders{};
}

// The value of a pushed text as the type QML gave for it.
QVariant convertedValue(const QString& type, const QString& text)
{
    // Only "1" and "true" in any case give true; "2" or "yes" gives false.
    if (type == QLatin1String("bool"))
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // A text that is not wholly a whole number gives 0: "3.7" becomes 0, not 3.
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
    // The signal is declared in QML, so it is known only to the root's run-time meta-object and
    // has to be connected by its signature. A root that does not declare it is left alone. The
    // connection is unique because a reload brings showInterface here again.
    const QMetaObject* meta = root->metaObject();
    if (meta->indexOfSignal(cdzExecuteSignature) < 0)
        return;
    QObject::connect(root, SIGNAL(cdzExecute(QString, QString, QString)), receiver,
                     SLOT(onCdzExecuteReceived(QString, QString, QString)), Qt::UniqueConnection);
}

// The size that keeps the root's proportions inside the host less a margin; a root without
// a size of its own has no proportions to keep: it takes the space.
QSize fittedSize(const QWidget* host, const QQuickItem* root)
{
    const qreal availableWidth = host->width() - 2 * hostMargin;
    const qreal availableHeight = host->height() - 2 * hostMargin;
    const qreal width = root->property("width").toReal();
    const qreal height = root->property("height").toReal();
    // This also keeps the divisions below away from zero. A host 10 wide leaves -10, which is
    // raised to 1.
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0)
        return {std::max(int(availableWidth), 1), std::max(int(availableHeight), 1)};
    // A host of 420 x 220 leaves 400 x 200. A root of 300 x 300 has ratio 1, and 400 > 200, so the
    // height limits it: 200 x 200. A root of 800 x 200 has ratio 4, and 400 is not above 800, so
    // the width limits it: 400 x 100.
    const qreal ratio = width / height;
    if (availableWidth > availableHeight * ratio)
        return {int(availableHeight * ratio), int(availableHeight)};
    return {int(availableWidth), int(availableWidth / ratio)};
}

// "<file>:<line>: <description>", the file as a local path where it is one.
QString errorText(const QQmlError& error)
{
    const QUrl url = error.url();
    QString text = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (error.line() > 0)
        text += QLatin1Char(':') + QString::number(error.line());
    return text + QStringLiteral(": ") + error.description();
}

// Takes a null root, which the destructor passes when nothing is loaded or the host is gone.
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
        // embedInPage comes this way too: it passes no host and makes its view after the
        // constructor returns.
        if (!host)
            return;
        // Both hosts number their statuses as the Status enum does, so one handler taking an int
        // serves the two.
        connect(host, &QQuickWidget::statusChanged, this, [this](QQuickWidget::Status s) { onStatusChanged(s); });
        // A tab deleted from the main window takes its interface with it.
        connect(host, &QObject::destroyed, this, &QObject::deleteLater);
        return;
    }
    // Without widgetHostedFlag a host that was passed is ignored; the other methods take a set
    // quickWidget to be the host.
    quickWidget = nullptr;
    createView();
}

MyQMLInterface* MyQMLInterface::embedInPage(QObject* parent, QWidget* page, uint32_t flags, const QString& name,
                                            float opacity)
{
    // The null host makes the constructor return early, so the view is made here by createView.
    // The view must exist before the container, which takes ownership of it: deleting the page
    // deletes the container and the view, and the view's destroyed signal then deletes the
    // interface.
    auto* embedded = new MyQMLInterface(parent, nullptr, flags | widgetHostedFlag, name, opacity);
    embedded->createView();
    embedded->viewContainer = QWidget::createWindowContainer(embedded->quickView, page);
    embedded->viewContainer->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(page);
    // Without an alignment the layout stretches the container over the page. With one, the
    // container keeps the size that fitEmbeddedView fixes after the load, and stays centred.
    if (flags & fillHostFlag)
        layout->addWidget(embedded->viewContainer);
    else
        layout->addWidget(embedded->viewContainer, 0, Qt::AlignCenter);
    return embedded;
}

void MyQMLInterface::createView()
{
    quickView = new CustomQuickView(this);
    quickView->installEventFilter(new MyNativeEventFilter(quickView));
    // The view can go before the interface, with its page for instance. The interface then follows
    // by deleteLater, since it has nothing left to show.
    connect(quickView, &QObject::destroyed, this, [this] {
        forgetWindowKey();
        deleteLater();
    });
    connect(quickView, &QQuickView::statusChanged, this, [this](QQuickView::Status s) { onStatusChanged(s); });
}

MyQMLInterface::~MyQMLInterface()
{
    // The list and the window key go first, so that nothing finds this interface while it is being
    // taken apart. The engine and the root are asked for next, while the host still has them.
    shownInterfaces.removeAll(this);
    forgetWindowKey();
    QmlWatchdog::forgetEngine(engine());
    disconnectRootSignal(rootObject(), this);
    if (quickView) {
        // Unloading destroys the root while this object and its menu handler, both known to the
        // QML, still exist. The status change it causes is harmless here, as onStatusChanged only
        // stores a status other than Ready and Error.
        quickView->setSource(QUrl());
        quickView->disconnect();
        quickView->engine()->clearComponentCache();
        // The container deletes the view it holds.
        if (viewContainer) {
            viewContainer->deleteLater();
        } else {
            quickView->close();
            quickView->deleteLater();
        }
    } else if (quickWidget) {
        quickWidget->setSource(QUrl());
        // Drops the connection from the host's destroyed signal as well, so the deletion asked for
        // below does not call back into this interface.
        quickWidget->disconnect(this);
        quickWidget->engine()->clearComponentCache();
        quickWidget->close();
        quickWidget->deleteLater();
    }
    forgetAlwaysOnTopSuspension(this);
}

CustomQuickView* MyQMLInterface::view() const
{
    // Callers use a non-null result as the test for an interface with a window of its own.
    return viewContainer ? nullptr : quickView.data();
}

QQuickView* MyQMLInterface::embeddedView() const
{
    return viewContainer ? quickView.data() : nullptr;
}

QQuickWidget* MyQMLInterface::widget() const
{
    return quickWidget;
}

QWindow* MyQMLInterface::hostWindow() const
{
    // An embedded view is itself a QWindow, but the window wanted is the one around its container,
    // so this case comes before the plain view.
    if (viewContainer)
        return findWindowOfObject(viewContainer);
    if (quickView)
        return quickView;
    return quickWidget ? findWindowOfObject(quickWidget) : nullptr;
}

QQmlEngine* MyQMLInterface::engine() const
{
    // Null once the host is gone or was never there; callers check it before use.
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
    // The path is stored first because isFactoryInterface reads it, and both the display path and
    // the title depend on that answer.
    qmlFilePath = path;
    shownPath = toInterfaceDisplayPath(currentFolders(), isFactoryInterface(), path);
    pathId = hashString(shownPath);
    const QUrl source = QUrl::fromLocalFile(path);
    const QString importPath = interfaceImportPath(currentFolders());
    // This has to come before beginLoad, which uses the load budget made here without a check.
    watchEngine();
    beginLoad();
    const QmlWatchdog::Scope scope(engine());
    if (quickView) {
        quickView->setTitle(isFactoryInterface() ? QStringLiteral("[Factory] ") + interfaceName : interfaceName);
        // Set before the source, so that the file's first bindings already find these names.
        setContextProperties(quickView->rootContext());
        quickView->engine()->addImportPath(importPath);
        quickView->setSource(source);
        return;
    }
    // Hidden until fitWidget shows it at its final size. Until then the widget takes its size from
    // the root; fitWidget turns that round.
    quickWidget->hide();
    quickWidget->setResizeMode(QQuickWidget::SizeViewToRootObject);
    setContextProperties(quickWidget->rootContext());
    quickWidget->engine()->addImportPath(importPath);
    quickWidget->setSource(source);
}

// Every load starts afresh: an engine interrupted under an earlier file (the preview's)
// runs the new one, and its errors are told again.
void MyQMLInterface::watchEngine()
{
    QQmlEngine* qmlEngine = engine();
    interrupted = false;
    reportedErrors.clear();
    qmlEngine->setInterrupted(false);
    // Made once and kept for later loads by the same engine; beginLoad restarts it for each.
    if (!loadBudget)
        loadBudget = new QmlLoadBudget(qmlEngine, interfaceName);
    // The timer runs on across loads, so it is connected and started only when idle, for instance
    // after a spent budget stopped it.
    if (!objectAudit.isActive()) {
        connect(&objectAudit, &QTimer::timeout, this, &MyQMLInterface::auditObjects, Qt::UniqueConnection);
        objectAudit.start(auditPeriodMs);
    }
    connect(qmlEngine, &QQmlEngine::warnings, this, &MyQMLInterface::reportQmlErrors, Qt::UniqueConnection);
    QmlWatchdog& watchdog = QmlWatchdog::instance();
    connect(&watchdog, &QmlWatchdog::interrupted, this, &MyQMLInterface::closeAfterInterruption, Qt::UniqueConnection);
    if (quickView)
        watchdog.watch(qmlEngine, {quickView.data()});
    else
        watchdog.watch(qmlEngine, {quickWidget.data(), quickWidget->quickWindow()});
}

// A load's files are read within the watchdog's budget; what loads later has the caps only.
void MyQMLInterface::beginLoad()
{
    loadBudget->beginLoad(int(QmlWatchdog::javaScriptBudget.count()));
}

// The engine stays interrupted, so that nothing of the file runs again while it goes.
void MyQMLInterface::closeAfterInterruption(QQmlEngine* stuck)
{
    // The watchdog's signal reaches each connected interface, so all but the owner of the stuck
    // engine ignore it.
    if (stuck != engine())
        return;
    // The budget is held in milliseconds: a count of 2500 would read as 2.5 s.
    closeForSpentBudget(QStringLiteral("its JavaScript ran for more than %1 s without returning (its loading "
                                       "included) and was interrupted")
                            .arg(QmlWatchdog::javaScriptBudget.count() / 1000.0));
}

void MyQMLInterface::closeForSpentBudget(const QString& why)
{
    // The first spent budget wins: a later one neither logs a second reason nor closes again.
    if (interrupted)
        return;
    // A showInterface call may already be queued; it sees this flag and shows nothing.
    interrupted = true;
    objectAudit.stop();
    if (QQmlEngine* qmlEngine = engine())
        qmlEngine->setInterrupted(true);
    logMessage(
        QStringLiteral("QML interface \"%1\" (%2): %3; the interface is closed.").arg(interfaceName, qmlFilePath, why),
        true);
    // Only the file is unloaded and the interface stays usable: the next loadQmlFile clears the
    // flag and the engine's interruption in watchEngine.
    if (quickWidget) {
        quickWidget->setSource(QUrl());
        return;
    }
    // Deferred, because the call may come from a signal or timer of this very object.
    deleteLater();
}

// Walked without recursion, and no further than the caps: the tree may be deep already.
void MyQMLInterface::auditObjects()
{
    QQuickItem* root = rootObject();
    if (!root || interrupted)
        return;
    // Each entry holds an object still to visit and its depth, the root's being 0. Children are
    // those of the QObject tree, so objects that are not visual items count too.
    std::vector<std::pair<const QObject*, int>> pending{{root, 0}};
    int objects = 0;
    while (!pending.empty()) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        // The root is counted as well: 50000 objects pass, the 50001st closes the interface.
        if (++objects > maximumObjects) {
            closeForSpentBudget(QStringLiteral("it made more than %1 objects").arg(maximumObjects));
            return;
        }
        // An object at depth 256 passes; one at 257 closes the interface.
        if (depth > maximumObjectDepth) {
            closeForSpentBudget(QStringLiteral("it nested its objects more than %1 deep").arg(maximumObjectDepth));
            return;
        }
        for (const QObject* child : object->children())
            pending.emplace_back(child, depth + 1);
    }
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
    // Before the first load, or without a main window, the interface counts as a user one.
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
    // Success and failure both end the load, so both release the budget; Null and Loading are only
    // stored.
    if ((status == Ready || status == Error) && loadBudget)
        loadBudget->endLoad();
    // The queued call is tied to this object, so it is dropped if the interface is destroyed
    // first.
    if (status == Ready)
        QMetaObject::invokeMethod(this, &MyQMLInterface::showInterface, Qt::QueuedConnection);
    else if (status == Error)
        reportLoadErrors();
}

void MyQMLInterface::reportLoadErrors()
{
    qCritical("Failed to load QML file!");
    // The engine's warnings signal may have told some of these already; reportQmlErrors skips the
    // repeats.
    reportQmlErrors(quickView ? quickView->errors() : quickWidget ? quickWidget->errors() : QList<QQmlError>());
}

void MyQMLInterface::reportQmlErrors(const QList<QQmlError>& errors)
{
    for (const QQmlError& error : errors) {
        const QString text = errorText(error);
        if (reportedErrors.contains(text))
            continue;
        reportedErrors.insert(text);
        logMessage(QStringLiteral("QML interface \"%1\": %2").arg(interfaceName, text), true);
    }
}

void MyQMLInterface::showInterface()
{
    if (!quickView && !quickWidget) {
        qCritical("%s", noViewerMessage);
        return;
    }
    // A load whose JavaScript was interrupted shows nothing: the interface goes.
    if (interrupted)
        return;
    // Showing and resizing set off QML bindings and handlers, which therefore run under the
    // watchdog.
    const QmlWatchdog::Scope scope(engine());
    QQuickItem* root = rootObject();
    if (view()) {
        quickView->setResizeMode(QQuickView::SizeRootObjectToView);
        addAlwaysOnTopMenuItems(quickView);
        quickView->setOpacity(windowOpacity);
        quickView->show();
        if (mainWindow) {
            // Counts every showing, so a successful reload of a window adds one again.
            ++mainWindow->nbOfInterfaceExecutions;
            qInfo("nbOfInterfaceExecutions = %d", mainWindow->nbOfInterfaceExecutions);
        }
    }
    if (root)
        connectRootSignal(root, this);
    // After a reload the interface keeps the place of its first showing.
    if (!shownInterfaces.contains(this))
        shownInterfaces.append(this);
    if (view())
        setQmlInterfaceWindowKey(this, pathId);
    if (!root)
        return;
    if (view())
        showInWindow(root);
    else if (viewContainer)
        fitEmbeddedView(root);
    else
        fitWidget(root);
}

void MyQMLInterface::showInWindow(QQuickItem* root)
{
    // Fractions are cut off: 640.9 gives 640. Both sides must be positive, so a root of 800 x 0 is
    // shown at 640 x 480, not 800 x 480.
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
    // From here on the root follows the widget, so the size fixed below sets the size of the QML.
    quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    const QWidget* parent = quickWidget->parentWidget();
    if (!(interfaceFlags & fillHostFlag) && parent)
        quickWidget->setFixedSize(fittedSize(parent, root));
    quickWidget->show();
}

void MyQMLInterface::fitEmbeddedView(QQuickItem* root)
{
    quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    // The container is sized, not the view, because the view fills its container.
    if (!(interfaceFlags & fillHostFlag))
        viewContainer->setFixedSize(fittedSize(viewContainer->parentWidget(), root));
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
    // Without this the engine would reuse the components it has compiled, and an edited file would
    // look unchanged.
    qmlEngine->clearComponentCache();
    qmlEngine->addImportPath(interfaceImportPath(currentFolders()));
    reportedErrors.clear();
    // There is no budget before the first loadQmlFile, and beginLoad does not check for that.
    if (loadBudget)
        beginLoad();
    const QmlWatchdog::Scope scope(qmlEngine);
    const QUrl source = QUrl::fromLocalFile(qmlFilePath);
    if (quickView) {
        quickView->setSource(source);
        return;
    }
    quickWidget->setSource(source);
    // Undoes the hide above whatever the outcome, so a failed reload does not leave the widget
    // hidden.
    quickWidget->show();
}

void MyQMLInterface::registerProperty(const QString& propertyName, const QString& type)
{
    // The name and type are stored before the request, because requestPropertyValue and
    // setPropertyFromText ignore names that are not watched, and the conversion needs the type.
    // Registering a name again replaces its type and asks for the value once more.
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
    // Values are compared after conversion: for a "bool", "1" followed by "true" signals once. The
    // first value of a name is always signalled, even when it is 0 or empty.
    if (existing != values.constEnd() && *existing == value)
        return;
    // Stored before the signals, so that handlers reading the map see the new value.
    values.insert(name, value);
    // QML's bindings and handlers run on these signals.
    const QmlWatchdog::Scope scope(engine());
    Q_EMIT propertyChanged(name, value);
    Q_EMIT propertiesChanged();
}

void MyQMLInterface::onCdzExecuteReceived(QString type, QString action, QString parameters)
{
    // Passes the root's signal on as this object's own, so listeners need not follow the root
    // through reloads.
    Q_EMIT cdzExecute(type, action, parameters);
}

void MyQMLInterface::bringToFront()
{
    if (view()) {
        quickView->show();
        quickView->raise();
        quickView->requestActivate();
        return;
    }
    QWidget* hosted = viewContainer ? viewContainer.data() : quickWidget.data();
    if (!hosted)
        return;
    hosted->show();
    hosted->setFocus();
    // Showing a widget has no visible effect while one of its ancestors is hidden, so the whole
    // chain is shown.
    for (QWidget* ancestor = hosted->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->isHidden())
            ancestor->show();
    }
    QWidget* top = hosted->window();
    top->show();
    top->raise();
    top->activateWindow();
    // Activating the window gives focus to the host only; the root must also take it inside the
    // QML scene.
    if (QQuickItem* root = rootObject())
        root->forceActiveFocus();
}

bool MyQMLInterface::openQmlFileExternally() const
{
    // With no file loaded nothing is opened and the result is false.
    return !qmlFilePath.isEmpty() && textFileOpener(QFileInfo(qmlFilePath).absoluteFilePath());
}

void MyQMLInterface::clearComponentCache()
{
    if (QQmlEngine* qmlEngine = engine())
        qmlEngine->clearComponentCache();
}

void MyQMLInterface::forgetWindowKey()
{
    // The key 0 replaces the path id that showInterface set.
    setQmlInterfaceWindowKey(this, 0);
}

const QList<MyQMLInterface*>& shownQmlInterfaces()
{
    // This is the live list: a caller whose loop may show or destroy interfaces should walk a
    // copy.
    return shownInterfaces;
}

bool isQmlInterfaceWindow(quintptr nativeHandle)
{
    for (const MyQMLInterface* shown : shownInterfaces) {
        // handle() is tested first because winId() would create a native window where there is
        // none yet. Embedded views are passed over, since view() is null for them.
        if (shown->view() && shown->view()->handle() && shown->view()->winId() == nativeHandle)
            return true;
    }
    return false;
}

QString interfaceScriptFolder(const MyQMLInterface* qmlInterface)
{
    const InterfaceFolders folders = currentFolders();
    // A null interface gets the data folder's scripts.
    const bool factory = qmlInterface && qmlInterface->isFactoryInterface();
    return (factory ? folders.factoryFolder : folders.dataFolder) + QStringLiteral("/./Scripts");
}
