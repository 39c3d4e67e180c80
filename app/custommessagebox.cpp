/*
 * Shows message boxes in two ways. Information and warnings share one helper that creates a box on
 * the heap, shows it without blocking and lets it delete itself; questions use a box on the stack
 * and wait for the answer.
 */
#include "app/custommessagebox.h"

#include "app/modalloops.h"

namespace {

void showNonModalBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // On the heap, since the box outlives this call; a parent that is destroyed first deletes it.
    auto* box = new CustomMessageBox(title, text, parent);
    box->setIcon(icon);
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    // A message box is modal unless told otherwise; this one must not block playing.
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
    // The signal is emitted from the box's own code, so deletion is put off until control is back
    // in the event loop.
    QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
}

} // namespace

CustomMessageBox::CustomMessageBox(const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(parent)
{
    setWindowTitle(title);
    setText(text);
    // Adds to the flags QMessageBox chose. Done before the box is shown, because changing the
    // flags of a visible window hides it.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

CustomMessageBox::~CustomMessageBox() = default;

void showNonModalMessageBox(QWidget* parent, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    showNonModalBox(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

void showNonModalWarningBox(QWidget* parent, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    showNonModalBox(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton showModalQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    CustomMessageBox box(title, text, parent);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    // Standard buttons report their own enum value as the result, so the number converts straight
    // back.
    return QMessageBox::StandardButton(runModal(box));
}
