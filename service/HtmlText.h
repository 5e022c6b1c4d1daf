#pragma once

#include <QString>

// The visible text of an answer's body, as a browser's innerText gives it
// for simple pages. Never throws; on failure returns its input.
QString HtmlToPlainText(const QString& html);
