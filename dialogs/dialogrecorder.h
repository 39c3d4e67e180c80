#pragma once

#include <QDialog>

// The live audio recorder window. A least body waiting for the recorder's own work (no
// issue filed yet): it has the compact view state and the compact size the main window
// and the scripts set, nothing of the recording itself.
class DialogRecorder : public QDialog {
    Q_OBJECT

public:
    explicit DialogRecorder(QWidget* parent);

    // 1 leaves the compact view, 2 enters it; only when the state differs; other modes
    // do nothing.
    void setCompactView(int mode);
    // In the compact view only: fixes the window's size.
    void setCompactSize(int width, int height);

    bool isCompactView() const { return compactView; }

private:
    bool compactView = false;
};
