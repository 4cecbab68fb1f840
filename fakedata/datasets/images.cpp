/*
 * Builds image addresses as text; nothing is fetched here. DataUri packs a whole SVG into the
 * address, while the other methods append sizes and options to a service's base address. Only
 * PicsumUrl and LoremFlickrUrl use the randomizer, and only when the caller leaves out the id or
 * lock, so passing one keeps the result fixed and consumes no draw.
 */
#include "fakedata/datasets/images.h"

#include "fakedata/randomizer.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace vintrell::fakedata::datasets {

Images::Images(const QString &locale) : DataSet(locale, ResolveCategory<Images>()) {}

QString Images::DataUri(int width, int height, const QString &htmlColor)
{
    // The multi-argument arg fills all markers in one pass, so a "%1" inside htmlColor would not
    // be expanded again. The label is centred with integer halves: 641 x 480 puts it at 320, 240.
    const QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" baseProfile=\"full\" "
                       "width=\"%1\" height=\"%2\"><rect width=\"100%\" height=\"100%\" fill=\"%3\"/>"
                       "<text x=\"%4\" y=\"%5\" font-size=\"20\" alignment-baseline=\"middle\" "
                       "text-anchor=\"middle\" fill=\"white\">%1x%2</text></svg>")
            .arg(QString::number(width), QString::number(height), htmlColor, QString::number(width / 2),
                 QString::number(height / 2));
    // Only the unreserved characters stay as they are.
    return QStringLiteral("data:image/svg+xml;charset=UTF-8,") + QString::fromLatin1(QUrl::toPercentEncoding(svg));
}

QString Images::PlaceImgUrl(int width, int height, const QString &category, std::optional<PlaceImgFilter> filter)
{
    QString url = PlaceImgBase + u'/' + QString::number(width) + u'/' + QString::number(height) + u'/' + category;
    // An empty optional equals neither value, so without a filter the address ends at the
    // category.
    if (filter == PlaceImgFilter::Grayscale)
        url += QStringLiteral("/grayscale");
    else if (filter == PlaceImgFilter::Sepia)
        url += QStringLiteral("/sepia");
    return url;
}

QString Images::PicsumUrl(int width, int height, bool grayscale, bool blur, std::optional<int> imageId)
{
    QString url = PicsumBase;
    if (grayscale)
        url += QStringLiteral("/g");
    const int id = imageId ? *imageId : Random()->Number(0, 1084);
    // The image query is written every time, which is why blur below can be joined with "&".
    url += u'/' + QString::number(width) + u'/' + QString::number(height) + QStringLiteral("/?image=") + QString::number(id);
    if (blur)
        url += QStringLiteral("&blur");
    return url;
}

QString Images::PlaceholderUrl(int width, int height, const std::optional<QString> &text, const QString &backColor,
                               const QString &textColor, const QString &format)
{
    // This base already ends in a slash, unlike the other three, so the width follows it directly.
    QString url = PlaceholderBase + QString::number(width) + u'x' + QString::number(height) + u'/' + backColor + u'/' +
                  textColor + u'.' + format;
    if (text) {
        // Reserved characters keep their meaning in the query; everything else is encoded.
        url += QStringLiteral("?text=") +
               QString::fromLatin1(QUrl::toPercentEncoding(*text, QByteArrayLiteral("!#$&'()*+,/:;=?[]@")));
    }
    return url;
}

QString Images::LoremFlickrUrl(int width, int height, const std::optional<QString> &keywords, bool grascale,
                               bool matchAllKeywords, std::optional<int> lockId)
{
    QString path;
    if (grascale)
        path += QStringLiteral("/g");
    path += u'/' + QString::number(width) + u'/' + QString::number(height);
    if (keywords) {
        static const QRegularExpression separators(QStringLiteral("[ ,]"));
        // Skipping empty parts lets a comma and a space together act as one separator: "cat, dog"
        // becomes "cat,dog".
        const QStringList words = keywords->split(separators, Qt::SkipEmptyParts);
        path += u'/' + words.join(u',') + u'/' + (matchAllKeywords ? QStringLiteral("all") : QStringLiteral("any"));
    }
    // The drawn range starts at 0, so an omitted lockId still yields a lock; passing a negative
    // one, such as -1, is how a caller leaves the query out.
    const int lock = lockId ? *lockId : Random()->Number(0, 2147483647);
    if (lock >= 0)
        path += QStringLiteral("?lock=") + QString::number(lock);
    return LoremFlickrBase + path;
}

} // namespace vintrell::fakedata::datasets
