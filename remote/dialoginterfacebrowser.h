#pragma once

#include "app/myqdialog.h"

#include <QDir>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>

class MyQMLInterface;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QQuickWidget;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// A script button that launches an interface, as the browser asks the main window for it.
struct InterfaceScriptButton {
    QString command;     // "launchFactoryQmlInterface" or "launchQmlInterface"
    QString arguments;   // the interface's path relative to its Interfaces folder, quoted
    QString label;       // its file name without ".qml"
    int row = 0;         // 0 for a factory interface, 1 for a user one
    QString description; // "Launch the following QML Interface: " and the quoted path
    QString color;       // the palette's colour for such buttons, hexadecimal without "#"
};

// The button for the interface at that path relative to its Interfaces folder.
InterfaceScriptButton interfaceScriptButton(const QString& selectedName, bool factory);

// "Interfaces Browser": the factory interfaces and the user's own, each in a tree of its
// Interfaces folder, with a search field. The selected interface runs live in the preview
// (its controls run no commands), and its QML messages show in the console below. From
// here an interface is launched in a window or a new tab, a script button that launches it
// is asked for, a factory interface is copied into the user's folder with what it uses,
// and a user interface is opened in a text editor. Closing only hides it. GUI thread.
class DialogInterfaceBrowser : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogInterfaceBrowser(QWidget* parent = nullptr);
    ~DialogInterfaceBrowser() override;

    // 0 the factory tab, 1 the user tab.
    void setCurrentTab(int index);
    void appendToQmlConsole(const QString& text);
    // Lists the tree's Interfaces folder (the factory's for the factory tree) filtered by
    // the search text; with restoreSelection the selected items stay selected.
    void fillInterfaceTree(QTreeWidget* tree, bool restoreSelection);
    void refreshCurrentTree(bool restoreSelection);

    // The selected item's path relative to the tree's folder; empty when none.
    const QString& selectedName() const { return selected; }
    MyQMLInterface* preview() const;

    // When set, asked for the destination of "Copy Selected..." instead of the save-file
    // dialog (given the proposed path; an empty answer cancels).
    std::function<QString(const QString& proposed)> copyDestinationChooser;

public Q_SLOTS:
    void on_lineEditFilter_textChanged(const QString& text);
    void on_treeWidget_itemSelectionChanged();
    void on_pushButtonLaunchInterface_clicked();
    void on_pushButtonLaunchInterfaceInTab_clicked();
    void on_lineEditFilter_returnPressed();
    void on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pushButtonClearQmlConsole_clicked();
    void on_pushButtonSmallerFont_clicked();
    void on_pushButtonLargerFont_clicked();
    void on_pushButtonCopySelected_clicked();
    void on_tabWidget_currentChanged(int index);
    void on_treeWidgetFactory_itemSelectionChanged();
    void on_treeWidgetFactory_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pushButtonEditSelected_clicked();
    void on_treeWidgetFactory_itemClicked(QTreeWidgetItem* item, int column);
    void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);
    void on_pushButtonLinkToScriptButton_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    QTreeWidget* currentTree() const;
    bool factoryTabShown() const;
    void showPreview();
    void launch(uint32_t flags);
    QString askCopyDestination(const QString& proposed);
    // The Interfaces folder whose tree is shown.
    QString treeFolder(const QTreeWidget* tree) const;

    QPushButton* pushButtonLaunchInterface = nullptr;
    QCheckBox* checkBoxAlwaysInTop = nullptr;
    QPushButton* pushButtonLaunchInterfaceInTab = nullptr;
    QCheckBox* checkBoxFitScreen = nullptr;
    QPushButton* pushButtonLinkToScriptButton = nullptr;
    QLineEdit* lineEditFilter = nullptr;
    QTabWidget* tabWidget = nullptr;
    QTreeWidget* treeWidgetFactory = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QPushButton* pushButtonCopySelected = nullptr;
    QPushButton* pushButtonEditSelected = nullptr;
    QQuickWidget* quickWidget = nullptr;
    QTextEdit* textEditQmlConsole = nullptr;

    QStringList rememberedSelection;
    QDir rootFolder;
    QString selected;
    QUrl selectedFile;
    QPointer<MyQMLInterface> previewInterface;
};
