#pragma once

class QSplitter;

// Panes 0 and 1 of the splitter divided by total; false (outputs untouched) when the
// splitter is missing, has fewer than two panes or total is not positive.
bool splitterRatios(const QSplitter* splitter, double& first, double& second, int total);
