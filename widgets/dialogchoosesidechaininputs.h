#pragma once

#include "app/myqdialog.h"

#include <memory>
#include <vector>

class FxChain;
class PluginFx;
namespace Ui {
class DialogChooseSidechainInputs;
}

// Chooses the chains whose output feeds a plug-in's sidechain input. Ok stores them in the
// plug-in and gives its chain the input channels that carry the sidechain (4 with
// sources, 2 without); Cancel changes nothing. The plug-in slot runs it modally. GUI
// thread.
class DialogChooseSidechainInputs : public MyQDialog {
    Q_OBJECT

public:
    // For Qt's meta-type system: the form alone, without a plug-in; accepting does nothing.
    explicit DialogChooseSidechainInputs(QWidget* parent = nullptr);
    // Offers the standard and output-to-other chains of songChains besides the plug-in's
    // own chain, the current sources checked. Without a plug-in in a chain the dialog shows
    // no form.
    DialogChooseSidechainInputs(QWidget* parent, const std::vector<FxChain*>* songChains, PluginFx* plugin);
    ~DialogChooseSidechainInputs() override;

    std::unique_ptr<Ui::DialogChooseSidechainInputs> ui;
    PluginFx* plugin = nullptr;

public Q_SLOTS:
    // The checked chains, found again by name among the song chains (one renamed or
    // deleted meanwhile is skipped), become the sources under engineMutex.
    void on_buttonBox_accepted();

private:
    void setUpForm();
};
