/*
 * Turns exceptions into a caption and a text and hands them to one outlet. Guard passes what it
 * catches through ShowMessage, while ShowStartupError builds its own longer text; both paths end
 * in Present. Present looks up the hook and the presenter at the time of the call, so a later
 * SetHook or SetPresenter takes effect at once, and setting an empty function removes the one
 * installed.
 */
#include "ErrorReport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace ErrorReport {
namespace {
// The box's words, in the user's language.
struct ErrorText {
    Q_DECLARE_TR_FUNCTIONS(ErrorText)
};

Hook& hook()
{
    // Built on first use, so a setter may run even during another source file's static
    // initialisation.
    static Hook h;
    return h;
}

Hook& presenter()
{
    static Hook p;
    return p;
}

void Present(const QString& caption, const QString& text)
{
    if (hook())
        hook()(caption, text);
    else if (presenter())
        presenter()(caption, text);
    else
        fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}
} // namespace

Error::Error(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8())
{
}

QString ApplicationTitle()
{
    QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty() && QCoreApplication::instance() == nullptr)
        base = QStringLiteral("tolvane");
    if (base.isEmpty())
        return base;
    return base.left(1).toUpper() + base.mid(1).toLower();
}

QString WithFullStop(const QString& message)
{
    // Letters and digits lie above U+002E, so "Disk full" gains a stop, while "Done." and "Done!"
    // (U+0021) stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString MessageOf(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Error*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString ClassNameOf(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates with malloc, hence std::free; if it fails, the raw name is returned
    // instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

void ShowMessage(const QString& message)
{
    Present(ApplicationTitle(), WithFullStop(message));
}

void ShowException(const std::exception& e)
{
    ShowMessage(MessageOf(e));
}

void Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowMessage(ErrorText::tr("Unknown exception"));
    }
}

QString StartupErrorText(const std::exception& e)
{
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (module.isEmpty())
        module = QStringLiteral("tolvane");
    const auto address = reinterpret_cast<quintptr>(&e);
    // A single arg call fills all four places in one pass, so a "%1" inside the message is left
    // alone.
    return ErrorText::tr("Exception %1 in module %2 at %3.\n%4")
        .arg(ClassNameOf(e), module,
            QStringLiteral("%1").arg(address, 16, 16, QChar(u'0')).toUpper(),
            WithFullStop(MessageOf(e)));
}

void ShowStartupError(const std::exception& e)
{
    Present(ErrorText::tr("Application Error"), StartupErrorText(e));
}

void SetPresenter(Hook p)
{
    presenter() = std::move(p);
}

void SetHook(Hook h)
{
    hook() = std::move(h);
}

} // namespace ErrorReport
