#include "FileNames.h"

namespace {

constexpr char16_t kEscapedByte = 0xDC00; // lone surrogates U+DC80..U+DCFF carry stray bytes

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none.
int sequenceLength(const unsigned char* p, qsizetype n, char32_t* pCode)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t code = 0, least = 0;
    if (b < 0x80) {
        *pCode = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, code = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, code = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, code = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    *pCode = code;
    return length;
}

QByteArray lastPart(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

namespace FileNames {

QString FromBytes(const QByteArray& bytes)
{
    QString text;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = sequenceLength(p + i, n - i, &code);
        if (length == 0) {
            text += QChar(char16_t(kEscapedByte + p[i]));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

QByteArray ToBytes(const QString& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += QString(text.mid(i, 2)).toUtf8();
            ++i;
        } else if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF) {
            bytes += char(c - kEscapedByte);
        } else {
            bytes += QString(QChar(c)).toUtf8();
        }
    }
    return bytes;
}

QString Display(const QByteArray& name)
{
    const QString text = FromBytes(name);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF && !(i > 0 && text[i - 1].isHighSurrogate()))
            shown += QStringLiteral("\\x%1").arg(int(c - kEscapedByte), 2, 16, QLatin1Char('0'));
        else if (c == '\\')
            shown += QStringLiteral("\\\\");
        else if (c == '\n')
            shown += QStringLiteral("\\n");
        else if (c == '\t')
            shown += QStringLiteral("\\t");
        else if (c == '\r')
            shown += QStringLiteral("\\r");
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            shown += text[i];
    }
    return shown;
}

QByteArray BaseName(const QByteArray& path)
{
    const QByteArray name = lastPart(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

QByteArray Extension(const QByteArray& path)
{
    const QByteArray name = lastPart(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot + 1) : QByteArray();
}

QByteArray Folder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}


} // namespace FileNames
