#pragma once

#include <QCoreApplication>
#include <QString>

// What a person reads is translated, its numbers as the locale writes them;
// what files, scripts and peers read stays English, with decimal points.
enum class Wording { Shown, English };

// `text`, marked with QT_TRANSLATE_NOOP in `context`, as `wording` wants it.
inline QString Phrase(Wording wording, const char* context, const char* text)
{
    return wording == Wording::Shown ? QCoreApplication::translate(context, text)
                                     : QString::fromUtf8(text);
}
