#pragma once

#include "app/myqdialog.h"

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The first page a new user sees: whether an audio driver is chosen and plug-ins are
// found (each with a button that opens the right Preferences tab), the five interactive
// tutorials (enabled once a driver is chosen), and whether the page opens at start-up.
// One per main window, made on first use; closing it hides it. GUI thread.
class DialogWelcome : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogWelcome(QWidget* parent = nullptr);
    ~DialogWelcome() override;

    // Refills the setup page from the main window: the driver, the plug-in count, the
    // status colours and the tutorial buttons.
    void updateSetupStatus();

private Q_SLOTS:
    void on_pushButtonSelectASIO_clicked();
    void on_pushButtonScanPlugins_clicked();
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_pushButtonCreateTracks_clicked();
    void on_pushBuildSimpleSong_clicked();
    void on_pushButtonBuildSongWithLyrics_clicked();
    void on_pushButtonStandardLooper_clicked();
    void on_pushButtonCreateMidiTrack_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void openPreferencesTab(int tab);
    void storeStartupChoice();

    QCheckBox* checkBoxASIO = nullptr;
    QLabel* labelASIO = nullptr;
    QPushButton* pushButtonSelectASIO = nullptr;
    QCheckBox* checkBoxPlugins = nullptr;
    QLabel* labelPlugins = nullptr;
    QHBoxLayout* horizontalLayoutTutorials = nullptr;
    QCheckBox* checkBoxShowAtStartup = nullptr;
};
