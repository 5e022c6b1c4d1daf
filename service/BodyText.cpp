/*
 * Turns the bytes of an answer into text by asking sources of the encoding in turn, the first
 * usable one deciding. Labels from the header and from the page go through one lookup, which also
 * maps the Latin-1 names. A label without a decoder is passed over for the next source, so an
 * unknown name does not fail the call.
 */
#include "BodyText.h"

#include <QList>
#include <QStringDecoder>

#include <optional>

namespace {

QStringDecoder DecoderFor(QByteArray name)
{
    name = name.trimmed().toLower();
    static const char* const latin1Labels[] = {"ansi_x3.4-1968", "ascii", "cp819", "csisolatin1",
        "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
        "iso_8859-1:1987", "l1", "latin1", "us-ascii", "x-cp1252"};
    for (const char* label : latin1Labels) {
        if (name == label)
            return QStringDecoder("windows-1252");
    }
    return QStringDecoder(name.constData());
}

QByteArray CharsetOf(const QByteArray& contentType)
{
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray value = trimmed.mid(8).trimmed();
        // Quotes of either kind are taken off, so charset="utf-8" gives utf-8. The size test keeps
        // a lone quote from matching itself as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QString DecodeBody(const QByteArray& body, const QByteArray& contentType)
{
    if (const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(body);
    }
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder = DecoderFor(charset);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder declared = QStringDecoder::decoderForHtml(body);
    if (declared.isValid()) {
        // Looked up again by name, because Qt's own decoder for a page declaring iso-8859-1 would
        // read 0x80-0x9F as control characters.
        QStringDecoder decoder = DecoderFor(QByteArray(declared.name()));
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(body);
}
