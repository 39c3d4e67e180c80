/*
 * Informs or asks about an end point that has to stay, and returns which value it shall have. When
 * the value equals the baseline both answers would be the same, so no choice is offered.
 */
#include "dialogs/endpointremovalquestion.h"

#include "app/modalloops.h"

#include <QMessageBox>
#include <QPushButton>

EndPointChoice askEndPointRemoval(bool first, const QString& currentValue, const QString& baselineValue,
                                  bool sameAsBaseline)
{
    const QString title = QStringLiteral("Point cannot be removed");
    const QString which = first ? QStringLiteral("first") : QStringLiteral("last");
    if (sameAsBaseline) {
        QMessageBox::information(nullptr, title, QStringLiteral("The %1 point cannot be deleted.").arg(which));
        return EndPointChoice::keepCurrentValue;
    }
    QMessageBox box(QMessageBox::Question, title,
                    QStringLiteral("The %1 point cannot be removed.\n\nCurrent value: %2\nBaseline value: %4\n\n"
                                   "What do you want to do?")
                        .arg(which, currentValue, baselineValue));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // As the only button with the reject role, this one also answers Escape and closing the box.
    box.addButton(QStringLiteral("Keep current value"), QMessageBox::RejectRole);
    QPushButton* useBaseline = box.addButton(QStringLiteral("Use baseline value"), QMessageBox::AcceptRole);
    runModal(box);
    // Any outcome but the baseline button keeps the current value.
    return box.clickedButton() == useBaseline ? EndPointChoice::useBaselineValue : EndPointChoice::keepCurrentValue;
}
