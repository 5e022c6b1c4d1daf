#pragma once

#include <QByteArray>
#include <QString>

// An answer's body as text, read as a browser would: a byte order mark
// wins, then the charset of the Content-Type header, then what the page
// declares; UTF-8 when nothing says. Latin-1 labels are read as
// windows-1252, whose 0x80-0x9F are printable.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType);
