#pragma once

#include <QValidator>

class QLineEdit;

// Keeps a line edit to one line whatever brings the text in: a paste, a
// drop, the selection's middle click or an input method. What came in counts
// with its first line only (SingleLine); the text around it stays as it was.
class SingleLineInput : public QValidator {
    Q_OBJECT
public:
    // Installs itself as the field's validator; the field owns it.
    explicit SingleLineInput(QLineEdit* field);

    State validate(QString& input, int& pos) const override;

private:
    QString accepted_; // the field's text before the change being validated
};
