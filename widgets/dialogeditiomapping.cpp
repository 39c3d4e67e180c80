/*
 * Fills a small form from one port mapping and hands the edited values back through two getters;
 * the mapping itself is only read. The channel list starts with an empty entry, so a channel sits
 * one place further down than its number, and fillControls() and channelIndex() have to keep the
 * same offset.
 */
#include "widgets/dialogeditiomapping.h"

#include "ui_dialogeditiomapping.h"

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"

DialogEditIOMapping::DialogEditIOMapping(QWidget* parent, WindowTarno2* window, AudioPortMapping* mapping)
    : MyQDialog(parent)
    , ui(std::make_unique<Ui::DialogEditIOMapping>())
    , mainWindow(window)
    , mapping(mapping)
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    if (mainWindow && mapping)
        fillControls();
}

DialogEditIOMapping::~DialogEditIOMapping() = default;

QByteArray DialogEditIOMapping::mappedName() const
{
    return ui->mappedNameLineEdit->text().toUtf8();
}

int DialogEditIOMapping::channelIndex() const
{
    return ui->channelComboBox->currentIndex() - 1;
}

void DialogEditIOMapping::on_buttonBox_accepted()
{
}

// Only an output of direction 1 can be virtual and shows its channel; an input's channel
// without an entry (and any other direction) leaves the empty one chosen.
void DialogEditIOMapping::fillControls()
{
    ui->mappedNameLineEdit->setText(mapping->mappedName);
    const bool output = mapping->direction != AudioPortMapping::input;
    ui->editIOGroupBox->setTitle(output ? tr("ASIO Output Mapping") : tr("ASIO Input Mapping"));
    ui->inputOutputLabel->setText(output ? tr("Output: ") : tr("Input: "));
    const QString prefix = output ? QStringLiteral("Output") : QStringLiteral("Input");
    const int channels = output ? asioDriverState.outputChannels : asioDriverState.inputChannels;
    ui->channelComboBox->addItem(QString());
    for (int channel = 0; channel < channels; ++channel)
        ui->channelComboBox->addItem(prefix + QString::number(channel));
    if (mapping->direction == AudioPortMapping::output) {
        ui->channelComboBox->addItem(tr("Virtual"));
        // A channel at or past the driver's count is shown as Virtual: with 8 outputs, channel 8
        // or 20 becomes 8 and selects entry 9, which channelIndex() gives back as 8. Channel -1
        // selects entry 0, the empty one.
        const int channel = mapping->channel < channels ? mapping->channel : channels;
        ui->channelComboBox->setCurrentIndex(channel + 1);
    } else if (!output && mapping->channel >= 0 && mapping->channel < channels) {
        ui->channelComboBox->setCurrentIndex(mapping->channel + 1);
    }
}
