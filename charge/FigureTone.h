#pragma once

#include <QObject>

namespace FigureTones {
Q_NAMESPACE
// How the figure beside the buttons is coloured; Keep leaves it as it is.
enum class FigureTone { Keep, Plain, Green, Red };
Q_ENUM_NS(FigureTone)
} // namespace FigureTones

using FigureTones::FigureTone;
