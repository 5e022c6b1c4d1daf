#include "SingleLineInput.h"

#include "base/SingleLine.h"

#include <QLineEdit>

SingleLineInput::SingleLineInput(QLineEdit* field)
    : QValidator(field)
    , accepted_(field->text())
{
    connect(
        field, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
    field->setValidator(this);
}

QValidator::State SingleLineInput::validate(QString& input, int& pos) const
{
    if (!HasLineBreak(input))
        return Acceptable;
    // The cursor stands right after what came in, and what follows it was
    // there before: the new part starts where the old text stops matching.
    const qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
    const QStringView after = QStringView(input).mid(end);
    qsizetype start = 0;
    if (accepted_.endsWith(after)) {
        const qsizetype limit = std::min(end, accepted_.size() - after.size());
        while (start < limit && accepted_[start] == input[start])
            ++start;
    }
    const QString line = SingleLine(input.mid(start, end - start));
    QString result = input.left(start) + line + after.toString();
    qsizetype cursor = start + line.size();
    if (HasLineBreak(result)) {
        result = SingleLine(result);
        cursor = result.size();
    }
    input = result;
    pos = int(cursor);
    return Acceptable;
}
