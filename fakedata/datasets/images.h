#pragma once

#include "fakedata/dataset.h"
#include "fakedata/enummembers.h"

#include <optional>

namespace vintrell::fakedata::datasets {

/// Filters of the PlaceImg service.
enum class PlaceImgFilter { Grayscale = 0, Sepia = 1 };

/// The category texts of the PlaceImg service.
struct PlaceImgCategory
{
    static inline const QString Animals = QStringLiteral("animals");
    static inline const QString Architecture = QStringLiteral("arch");
    static inline const QString Nature = QStringLiteral("nature");
    static inline const QString People = QStringLiteral("people");
    static inline const QString Tech = QStringLiteral("tech");
    static inline const QString Any = QStringLiteral("any");
};

/// Addresses of placeholder images and SVG data addresses. Reads no locale data.
class Images : public DataSet
{
public:
    static constexpr std::string_view DataCategory = "image";
    static constexpr std::string_view ClassName = "Images";

    // The image services' base addresses.
    static inline const QString PlaceImgBase = QStringLiteral("https://placeimg.com");
    static inline const QString PicsumBase = QStringLiteral("https://picsum.photos");
    static inline const QString PlaceholderBase = QStringLiteral("https://via.placeholder.com/");
    static inline const QString LoremFlickrBase = QStringLiteral("https://loremflickr.com");

    explicit Images(const QString &locale = QStringLiteral("en"));

    /// A "data:image/svg+xml" address of an SVG showing width x height on a filled rectangle.
    QString DataUri(int width, int height, const QString &htmlColor = QStringLiteral("grey"));
    QString PlaceImgUrl(int width = 640, int height = 480, const QString &category = PlaceImgCategory::Any,
                        std::optional<PlaceImgFilter> filter = std::nullopt);
    /// Draws the image id only when none is given.
    QString PicsumUrl(int width = 640, int height = 480, bool grayscale = false, bool blur = false,
                      std::optional<int> imageId = std::nullopt);
    QString PlaceholderUrl(int width, int height, const std::optional<QString> &text = std::nullopt,
                           const QString &backColor = QStringLiteral("cccccc"),
                           const QString &textColor = QStringLiteral("9c9c9c"),
                           const QString &format = QStringLiteral("png"));
    /// keywords split at spaces and commas; draws the lock only when none is given, and a
    /// negative lock adds none.
    QString LoremFlickrUrl(int width = 320, int height = 240, const std::optional<QString> &keywords = std::nullopt,
                           bool grascale = false, bool matchAllKeywords = false,
                           std::optional<int> lockId = std::nullopt);
};

} // namespace vintrell::fakedata::datasets

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::datasets::PlaceImgFilter>
{
    static constexpr std::array Members{
        std::pair{datasets::PlaceImgFilter::Grayscale, std::string_view("Grayscale")},
        std::pair{datasets::PlaceImgFilter::Sepia, std::string_view("Sepia")}};
};
