#pragma once

class QLabel;

// Resizes the label to its text, as QWidget::adjustSize would. A one-line
// plain-text label with some text and no frame, margin or indent is
// measured with one layout of its text: QLabel's own size hint lays the
// text out three times, and the strip's readings change at every poll.
// Any other label is left to adjustSize.
void FitLabelToText(QLabel& label);
