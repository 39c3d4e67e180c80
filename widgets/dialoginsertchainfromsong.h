#pragma once

#include <QDialog>
#include <QDir>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class ChainWidget;
class FxChain;
class WindowTarno2;
namespace Ui {
class DialogInsertChainFromSong;
}

// Copies chains (tracks), with or without their loops, from another song file into the
// current song. The user picks a song of the songs folder, selects some of its chains and
// may hear them at once: with Live Preview the selected chains are inserted as real chains
// of the song, their input monitored always, soloed with Solo. Insert keeps the selected
// chains (inserted once more from the file), sends between them pointing at the inserted
// copies; Cancel or closing removes the previews. Not modal. GUI thread.
class DialogInsertChainFromSong : public QDialog {
    Q_OBJECT

public:
    // songsFolder: where the song list looks ("<data folder>/Songs"); folder: the data
    // folder the list filler works from. The insert button starts disabled.
    DialogInsertChainFromSong(WindowTarno2* window, const QString& songsFolder, const QDir& folder);
    ~DialogInsertChainFromSong() override;

    // Selects the first top-level song item of that text (the song browser preselects one).
    void selectSong(const QString& name);

    // The selected song's file; empty while not exactly one song is selected.
    QString selectedSongFile() const { return songFile; }

public Q_SLOTS:
    void on_pushButtonInsertChain_clicked();
    void on_pushButtonCancel_clicked();
    void on_lineEditSearch_textChanged(const QString& text);
    void on_treeWidgetSongs_itemSelectionChanged();
    void on_treeWidgetChains_itemSelectionChanged();
    void on_checkBoxSolo_stateChanged(int state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Connected to stateChanged(int): Qt 6.4 has no checkStateChanged.
    void on_checkBoxLast_checkStateChanged(int state);
    void on_checkBoxIncludeLoops_checkStateChanged(int state);
    void on_checkBoxLivePreview_checkStateChanged(int state);

    void fillSongList();
    void fillChainList();
    // The named chain of the song file in the song's rack, with its strip; null when the
    // file has no such chain or it could not be built.
    ChainWidget* insertChain(const QString& name);
    void insertPreviews();
    // Deletes the strips still in the song (and so their chains); relayout refreshes the
    // rack afterwards.
    void removePreviews(bool relayout);
    void refreshPreviews();
    // Sends between the inserted chains follow the names the copies received.
    void repointSends();
    bool isInSong(const ChainWidget* strip) const;
    QStringList selectedChainNames() const;

    std::unique_ptr<Ui::DialogInsertChainFromSong> ui;
    WindowTarno2* mainWindow;
    QMap<QString, QString> chainNames; // of the selected song: name -> its "sharedAsTrack"
    QString songsFolder;
    QDir folder;
    QString songFile;
    std::vector<QPointer<ChainWidget>> previewChains; // inserted for preview or by Insert, in order
    std::vector<FxChain*>& chains;                    // the song rack they go into
};
