#include "FitLabel.h"

#include <QLabel>

void FitLabelToText(QLabel& label)
{
    const bool oneLinePlain = label.textFormat() == Qt::PlainText && !label.wordWrap() &&
        label.frameWidth() == 0 && label.margin() == 0 && label.indent() <= 0 &&
        label.buddy() == nullptr && label.pixmap().isNull() && !label.text().isEmpty();
    if (!oneLinePlain) {
        label.adjustSize();
        return;
    }
    label.ensurePolished();
    const QMargins margins = label.contentsMargins();
    // Centring only moves the text; left alone it cannot round the size.
    const int flags = int(label.alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const QRect text = label.fontMetrics().boundingRect(
        0, 0, 2000 - margins.left() - margins.right(), 2000, flags, label.text());
    // resize keeps to the label's least and greatest sizes.
    label.resize(text.size().grownBy(margins).expandedTo(label.minimumSize()));
}
