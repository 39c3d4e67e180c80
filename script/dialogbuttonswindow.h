#pragma once

#include "app/myqdialog.h"

// The floating window of the script buttons, shown and placed as "MyConf.xml" says; its
// buttons arrive with the script buttons. GUI thread.
class DialogButtonsWindow : public MyQDialog {
    Q_OBJECT

public:
    using MyQDialog::MyQDialog;
};
