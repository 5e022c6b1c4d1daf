#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

// The program's default exception handler: what an event handler does not
// catch is shown to the user here and the program goes on.
namespace ErrorReport {

// Caption of the error box: the program file's base name, first letter
// upper case, the rest lower case.
QString ApplicationTitle();

// The message as the box shows it: a full stop is added when the last
// character's code is above that of the full stop.
QString WithFullStop(const QString& message);

QString MessageOf(const std::exception& e);
QString ClassNameOf(const std::exception& e);

// Shows the message through the hook, else the presenter, else on stderr.
void ShowException(const std::exception& e);
void ShowMessage(const QString& message);

// Runs a handler; whatever it throws is shown and goes no further.
void Guard(const std::function<void()>& handler);

// Connects a signal to a handler method through Guard, so that no
// exception ever crosses the event loop.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectHandler(
    Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
        [receiver, handler] { Guard([receiver, handler] { (receiver->*handler)(); }); });
}

// The box for an exception that escaped start-up: "Exception <class> in
// module <program> at <address>." and the message on the next line.
QString StartupErrorText(const std::exception& e);
void ShowStartupError(const std::exception& e);

using Hook = std::function<void(const QString& caption, const QString& text)>;
// The application installs the message box here; this layer knows no widgets.
void SetPresenter(Hook presenter);
// Tests install a hook so that nothing blocks on a message box.
void SetHook(Hook hook);

// A message kept in UTF-16, so that what().toUtf8 round trips exactly.
class Error : public std::exception {
public:
    explicit Error(QString message);
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& message() const { return message_; }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace ErrorReport
