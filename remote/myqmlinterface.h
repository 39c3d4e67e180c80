#pragma once

#include "remote/qmlcontextmenuhandler.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>

class CustomQuickView;
class QmlLoadBudget;
class QQmlContext;
class QQmlEngine;
class QQuickItem;
class QQuickView;
class QQuickWidget;
class QWidget;
class QWindow;

// One loaded QML control surface (an "interface"), in a window of its own
// (CustomQuickView), in a view embedded in a page (a tab of the main window) or in a
// QQuickWidget (the browser's preview). QML drives the program through the signal
// cdzExecute, watches script variables through the properties map and asks for context
// menus through "cdzMenuHandler". Context properties of its engine: "cadenzio" (this
// interface), "cdzMenuHandler", and "quickView" or "quickWidget". Its errors and warnings
// go to the message log. An interface runs on budgets, each spent one closing it (the
// preview only unloads) with a line saying why: JavaScript and loading that hold the GUI
// thread beyond the watchdog's budget are interrupted (qmlwatchdog.h), the files it reads
// are capped (qmlloadbudget.h), and so are the objects it makes and how deep they nest (a
// Loader that loads its own file would nest them without end). GUI thread.
class MyQMLInterface : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap properties READ properties NOTIFY propertiesChanged)

public:
    enum Flag : uint32_t {
        alwaysOnTopFlag = 1,  // the window stays on top
        widgetHostedFlag = 2, // hosted in a QQuickWidget, no window of its own
        fillHostFlag = 4,     // the QML fills its host widget
    };
    enum Status : int32_t { Null = 0, Ready = 1, Loading = 2, Error = 3 };

    // The most objects an interface's root holds, and how deep they may nest below it;
    // counted every auditPeriodMs.
    static constexpr int maximumObjects = 50000;
    static constexpr int maximumObjectDepth = 256;
    static constexpr int auditPeriodMs = 100;

    // Without widgetHostedFlag the interface makes its window; with it, the host widget
    // shows the QML (a host already gone leaves the interface without one).
    MyQMLInterface(QObject* parent, QQuickWidget* host, uint32_t flags, const QString& name, float opacity);
    ~MyQMLInterface() override;

    // An interface shown in the page (which it lays out), with widgetHostedFlag: a view in
    // a native window container, as the looper view is held. A QQuickWidget would not do
    // in the main window: its arrival makes Qt recreate the window's native windows for
    // texture compositing, which deletes the looper view's window, and it cannot render
    // as the native child it would become there. Deleting the page deletes the interface.
    static MyQMLInterface* embedInPage(QObject* parent, QWidget* page, uint32_t flags, const QString& name,
                                       float opacity);

    // Loads the file; the window or widget is shown when the load is ready.
    void loadQmlFile(const QString& path);
    // Whether the QML file's folder lies in the factory folder (whole path components).
    bool isFactoryInterface() const;
    // 0x20 for a factory interface, 0x40 for a user one.
    int contextFlags() const;
    // hashString of the display path; 0 before the first load.
    int32_t interfaceId() const { return pathId; }
    // Names this running interface (20 characters, made once).
    const QString& instanceId() const { return instance; }
    const QString& filePath() const { return qmlFilePath; }
    const QString& displayPath() const { return shownPath; }
    const QString& name() const { return interfaceName; }
    uint32_t flags() const { return interfaceFlags; }
    void setFlags(uint32_t flags) { interfaceFlags = flags; }
    int32_t status() const { return loadStatus; }
    // Its own window; null for an interface in a page or a widget.
    CustomQuickView* view() const;
    // The view embedded in a page; null otherwise.
    QQuickView* embeddedView() const;
    QQuickWidget* widget() const;
    // The window of the interface: its own, or the one its widget is in; null when none.
    QWindow* hostWindow() const;
    QmlContextMenuHandler& menuHandler() { return handler; }
    // The names QML watches, in no particular order.
    QList<QString> watchedNames() const { return watched.values(); }

    // Window: shown, raised and activated. Widget: shown with every hidden ancestor, its
    // window raised and activated, the root item focused.
    void bringToFront();
    // Opens the QML file in the desktop's text editor; a QML file is never run this way.
    bool openQmlFileExternally() const;
    void clearComponentCache();
    // Converts the text by the type QML gave for the watched name and stores it; emits
    // propertyChanged then propertiesChanged only when the value changed. Names that are
    // not watched are ignored.
    void setPropertyFromText(const QString& name, const QString& text);

    const QVariantMap& properties() const { return values; }

    // Keeps properties[name] equal to the script variable of that name, converted by
    // type ("bool", "int", "double", "float", else the text).
    Q_INVOKABLE void registerProperty(const QString& propertyName, const QString& type);
    Q_INVOKABLE void reloadQmlFile();

Q_SIGNALS:
    void cdzExecute(QString type, QString action, QString parameters);
    void propertyChanged(QString propertyName, QVariant value);
    void propertiesChanged();

public Q_SLOTS:
    void onCdzExecuteReceived(QString type, QString action, QString parameters);

private:
    void createView();
    void onStatusChanged(int status);
    void showInterface();
    void showInWindow(QQuickItem* root);
    void fitWidget(QQuickItem* root);
    void fitEmbeddedView(QQuickItem* root);
    void watchEngine();
    void reportQmlErrors(const QList<QQmlError>& errors);
    void closeAfterInterruption(QQmlEngine* stuck);
    void closeForSpentBudget(const QString& why);
    void auditObjects();
    void beginLoad();
    QQmlEngine* engine() const;
    QQuickItem* rootObject() const;
    void setContextProperties(QQmlContext* context);
    void requestPropertyValue(const QString& name);
    void reportLoadErrors();
    void forgetWindowKey();

    QPointer<CustomQuickView> quickView;
    QPointer<QWidget> viewContainer; // the window container of a view in a page
    QPointer<QQuickWidget> quickWidget;
    QString interfaceName;
    int32_t pathId = 0;
    QString instance;
    QmlContextMenuHandler handler;
    int32_t loadStatus = Null;
    uint32_t interfaceFlags = 0;
    float windowOpacity = 1.0f;
    QVariantMap values;
    QSet<QString> watched;
    QMap<QString, QString> types;
    QString qmlFilePath;
    QString shownPath;
    QSet<QString> reportedErrors; // each text once per load: a warning may repeat every frame
    bool interrupted = false;
    QPointer<QmlLoadBudget> loadBudget; // owned by the engine
    QTimer objectAudit;
};

// The interfaces shown at least once and not destroyed yet, in the order they were
// first shown. GUI thread.
const QList<MyQMLInterface*>& shownQmlInterfaces();
// Whether the native handle is that of the live window of a shown interface.
bool isQmlInterfaceWindow(quintptr nativeHandle);
// The interface's script folder: the factory's "./Scripts" for a factory interface,
// else the data folder's.
QString interfaceScriptFolder(const MyQMLInterface* qmlInterface);
