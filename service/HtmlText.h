#pragma once

#include <QString>

// The visible text of an answer's body, as a browser's innerText gives it
// for simple pages: markup and hidden elements (script, style, title …)
// gone, character references resolved, white space collapsed, each block on
// a line of its own, trimmed. Qt Core only: the same with or without a
// display. Never throws; takes time in proportion to its input.
QString HtmlToPlainText(const QString& html);
