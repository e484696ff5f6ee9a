#include "app/commandicon.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

// The pictures are in the app library's resources, which a static library does
// not register by itself.
static void RegisterResources() { Q_INIT_RESOURCE(varnolt); }

namespace {

void EnsureResources()
{
    static const bool registered = (RegisterResources(), true);
    (void)registered;
}

// The sizes menus and toolbars ask for.
constexpr int kSizes[] = {16, 22, 24, 32};

// Grey, at a third of its opacity: plainly off next to the coloured or dark pictures.
QPixmap Disabled(const QPixmap& normal)
{
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey = 96 + qGray(p) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(p) / 3);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

QIcon CCommandIcon::Get(const char* name)
{
    if (!name || !*name)
        return {};
    EnsureResources();
    ChooseTheme();
    const QString path = QString::fromLatin1(name);
    const QIcon icon = path.startsWith(u':') ? QIcon(path) : QIcon::fromTheme(path);
    if (icon.isNull() || icon.pixmap(QSize(16, 16)).isNull())
        return {};
    return WithDisabledMode(icon);
}

QIcon CCommandIcon::WithDisabledMode(const QIcon& icon)
{
    QIcon result;
    for (int size : kSizes) {
        const QPixmap normal = icon.pixmap(QSize(size, size), QIcon::Normal, QIcon::Off);
        if (normal.isNull())
            continue;
        result.addPixmap(normal, QIcon::Normal, QIcon::Off);
        result.addPixmap(Disabled(normal), QIcon::Disabled, QIcon::Off);
    }
    return result;
}

QIcon CCommandIcon::Program()
{
    EnsureResources();
    static const QIcon icon(QStringLiteral(":/icons/varnolt.svg"));
    return icon;
}

void CCommandIcon::ChooseTheme()
{
    static const bool chosen = [] {
        if (!QIcon::themeName().isEmpty() && QIcon::themeName() != u"hicolor")
            return true;
        // A platform without a theme of its own may search no folder of the
        // system's either (the offscreen one searches only the resources).
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString folder = QDir(data).filePath(QStringLiteral("icons"));
            if (!paths.contains(folder) && QDir(folder).exists())
                paths.push_back(folder);
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)chosen;
}
