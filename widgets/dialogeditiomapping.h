#pragma once

#include "app/myqdialog.h"

#include <QByteArray>

#include <memory>

class AudioPortMapping;
class WindowTarno2;
namespace Ui {
class DialogEditIOMapping;
}

// Shows one named audio port for editing: its mapped name and the driver channel it
// stands for (an output may also be "Virtual", the channel just past the driver's
// outputs). The caller reads mappedName() and channelIndex() after an accepted exec() and
// applies them itself; the dialog changes nothing. Always on top. GUI thread.
class DialogEditIOMapping : public MyQDialog {
    Q_OBJECT

public:
    // Fills the controls from the mapping when both the window and the mapping are given;
    // otherwise the form keeps its own texts.
    DialogEditIOMapping(QWidget* parent, WindowTarno2* window, AudioPortMapping* mapping);
    ~DialogEditIOMapping() override;

    QByteArray mappedName() const;
    // The chosen entry less one: -1 for the empty entry, the channel for "InputN" or
    // "OutputN", the driver's output count for "Virtual".
    int channelIndex() const;

public Q_SLOTS:
    // OK and Cancel close the dialog through the button box itself.
    void on_buttonBox_accepted();

private:
    void fillControls();

    std::unique_ptr<Ui::DialogEditIOMapping> ui;
    WindowTarno2* mainWindow = nullptr;
    AudioPortMapping* mapping = nullptr; // not owned
};
