#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

// The question `strip` asks before closing, answered as a user would: the
// button of `role` clicked ("Stop charging and close" or "Close when
// stopped" accept, "Close and keep charging" or "Close now" are
// destructive, Cancel rejects). Returns what the question said and its two
// answers, or nothing when no question showed.
inline QStringList AnswerCloseQuestion(QWidget& strip, QMessageBox::ButtonRole role)
{
    QMessageBox* box = nullptr;
    const auto shown = [&] {
        for (QMessageBox* candidate : strip.findChildren<QMessageBox*>())
            if (candidate->isVisible())
                box = candidate;
        return box != nullptr;
    };
    if (!QTest::qWaitFor(shown, 5000))
        return {};
    QStringList said{box->text()};
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::AcceptRole ||
            box->buttonRole(button) == QMessageBox::DestructiveRole)
            said.append(button->text());
        if (box->buttonRole(button) == role)
            answer = button;
    }
    if (answer == nullptr)
        return {};
    answer->click();
    return said;
}
