#pragma once

#include <QString>

// The visible text of an answer's body, as a browser's innerText gives it
// for simple pages: trimmed, runs of white space in plain text collapsed.
// Never throws; on failure (or a page of more than 1024 tags) returns its
// input.
QString HtmlToPlainText(const QString& html);
