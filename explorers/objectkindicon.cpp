/*
 * Draws the explorer's object icons in code and caches them by image number. Get looks in the
 * cache, and on a miss GlyphOf turns the number into a shape, a colour and a mark. Draw then
 * paints that glyph at two sizes, with DrawShape for the picture and DrawMark for the letters on
 * top. All drawing uses a 16 by 16 grid that the painter scales, so coordinates stay the same at
 * each size.
 */
#include "explorers/objectkindicon.h"

#include "util/objkinds.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>

namespace {

// The base pictures; a kind adds its colour and, where kinds share a shape, a mark.
enum class Shape : unsigned char {
    Grid,      // tables and what holds rows
    Document,  // sources, files and logs
    Person,    // users
    People,    // groups and roles
    Cylinder,  // databases and storage
    Box,       // packages
    Book,      // dictionaries
    Folder,    // directories
    Gear,      // procedures and processes
    Shield,    // privileges
    Bolt,      // triggers
    Key,       // constraints
    Star,      // favourites
    Chart,     // status and plans
    Server,    // the connection
    Sign,      // only the mark, large
};

// The recipe for one icon. `mark` is tested by its first character, so it must point to a string,
// never be null; the table uses literals, which outlive the glyph.
struct Glyph {
    Shape shape;
    QRgb colour;
    const char* mark; // ASCII, drawn in the corner (or whole for Sign); "" for none
};

// Written as alpha, red, green, blue; the leading ff makes each colour opaque.
constexpr QRgb kBlue = 0xff3584e4, kGreen = 0xff26a269, kOrange = 0xffe66100, kRed = 0xffc01c28;
constexpr QRgb kPurple = 0xff9141ac, kBrown = 0xff865e3c, kGrey = 0xff77767b, kTeal = 0xff1f8a8a;
constexpr QRgb kYellow = 0xffe5a50a, kDark = 0xff3d3846;

// By kind number; the server stands at kServerImage in place of the database link
// (the explorer numbers its images so).
Glyph GlyphOf(int image)
{
    // Tested before the switch, so this number gives the server whatever kind shares it.
    if (image == CObjectKindIcon::kServerImage)
        return {Shape::Server, kDark, ""};
    switch (image) {
    case OBJKIND_TABLE: return {Shape::Grid, kBlue, ""};
    case OBJKIND_INDEX: return {Shape::Sign, kOrange, "idx"};
    case OBJKIND_VIEW: return {Shape::Grid, kGreen, "v"};
    case OBJKIND_PROCEDURE: return {Shape::Gear, kPurple, ""};
    case OBJKIND_FUNCTION: return {Shape::Sign, kPurple, "f()"};
    case OBJKIND_PACKAGE: return {Shape::Box, kBrown, ""};
    case OBJKIND_PACKAGE_BODY: return {Shape::Box, kBrown, "b"};
    case OBJKIND_TYPE: return {Shape::Sign, kTeal, "{T}"};
    case OBJKIND_TYPE_BODY: return {Shape::Document, kTeal, "T"};
    case OBJKIND_TRIGGER: return {Shape::Bolt, kYellow, ""};
    case OBJKIND_SEQUENCE: return {Shape::Sign, kTeal, "123"};
    case OBJKIND_CLUSTER: return {Shape::Grid, kBrown, "c"};
    case OBJKIND_SYNONYM: return {Shape::Sign, kGrey, "=>"};
    case OBJKIND_SNAPSHOT: return {Shape::Grid, kPurple, "s"};
    case OBJKIND_SNAPSHOT_LOG: return {Shape::Document, kPurple, "s"};
    case OBJKIND_REFRESH_GROUP: return {Shape::People, kPurple, "r"};
    case OBJKIND_USER: return {Shape::Person, kBlue, ""};
    case OBJKIND_CONSTRAINT: return {Shape::Key, kYellow, ""};
    case OBJKIND_AGGREGATE: return {Shape::Sign, kPurple, "Sum"};
    case OBJKIND_LANGUAGE: return {Shape::Sign, kTeal, "</>"};
    case OBJKIND_OPERATOR: return {Shape::Sign, kTeal, "+-"};
    case OBJKIND_RULE: return {Shape::Document, kOrange, "R"};
    case OBJKIND_LARGE_OBJECT: return {Shape::Sign, kBrown, "01"};
    case OBJKIND_DATABASE: return {Shape::Cylinder, kBlue, ""};
    case OBJKIND_USER_PRIV: return {Shape::Shield, kGreen, "u"};
    case OBJKIND_DB_PRIV: return {Shape::Shield, kGreen, "d"};
    case OBJKIND_HOST_PRIV: return {Shape::Shield, kGreen, "h"};
    case OBJKIND_TABLE_PRIV: return {Shape::Shield, kGreen, "t"};
    case OBJKIND_COLUMN_PRIV: return {Shape::Shield, kGreen, "c"};
    case OBJKIND_PARAMETER: return {Shape::Sign, kGrey, "=:"};
    case OBJKIND_PROCESS: return {Shape::Gear, kGrey, ""};
    case OBJKIND_STATUS: return {Shape::Chart, kGreen, ""};
    case OBJKIND_SYSTEM_TABLE: return {Shape::Grid, kGrey, ""};
    case OBJKIND_ALIAS: return {Shape::Sign, kGrey, "@"};
    case OBJKIND_GROUP: return {Shape::People, kBlue, ""};
    case OBJKIND_JAVA_SOURCE: return {Shape::Document, kRed, "J"};
    case OBJKIND_JAVA_CLASS: return {Shape::Box, kRed, "J"};
    case OBJKIND_JAVA_RESOURCE: return {Shape::Folder, kRed, "J"};
    case OBJKIND_SESSION: return {Shape::Person, kGrey, "s"};
    case OBJKIND_CONTROL_FILE: return {Shape::Document, kDark, "c"};
    case OBJKIND_DATA_FILE: return {Shape::Document, kBlue, "d"};
    case OBJKIND_REDO_LOG_GROUP: return {Shape::Document, kOrange, "r"};
    case OBJKIND_ARCHIVED_LOG: return {Shape::Box, kOrange, "a"};
    case OBJKIND_ROLLBACK_SEGMENT: return {Shape::Cylinder, kRed, "r"};
    case OBJKIND_TABLESPACE: return {Shape::Cylinder, kTeal, "t"};
    case OBJKIND_ORACLE_USER: return {Shape::Person, kRed, ""};
    case OBJKIND_ROLE: return {Shape::People, kOrange, ""};
    case OBJKIND_USER_DICTIONARY: return {Shape::Book, kBlue, "u"};
    case OBJKIND_ALL_DICTIONARY: return {Shape::Book, kGreen, "a"};
    case OBJKIND_DBA_DICTIONARY: return {Shape::Book, kRed, "d"};
    case OBJKIND_V_DICTIONARY: return {Shape::Book, kPurple, "v"};
    case OBJKIND_GV_DICTIONARY: return {Shape::Book, kTeal, "g"};
    case OBJKIND_OTHER_DICTIONARY: return {Shape::Book, kGrey, ""};
    case OBJKIND_DIRECTORY: return {Shape::Folder, kYellow, ""};
    case OBJKIND_PROFILE: return {Shape::Person, kGreen, "p"};
    case OBJKIND_CONSUMER_GROUP: return {Shape::People, kGreen, ""};
    case OBJKIND_RESOURCE_PLAN: return {Shape::Chart, kOrange, ""};
    case OBJKIND_BINARY_LOG: return {Shape::Document, kBrown, "01"};
    case OBJKIND_OPEN_TABLE: return {Shape::Grid, kOrange, "o"};
    case OBJKIND_FAVOURITES: return {Shape::Star, kYellow, ""};
    case OBJKIND_SCHEMA: return {Shape::Folder, kBlue, "s"};
    // A kind without a case still gets a visible icon, a grey question mark, so a missing entry
    // shows up on screen.
    default: return {Shape::Sign, kGrey, "?"};
    }
}

// A factor of 150 divides the brightness by 1.5, so a value of 150 becomes 100 and the edge stays
// in the hue of its fill.
QColor Outline(QRgb colour) { return QColor::fromRgba(colour).darker(150); }

// Paints in grid units and leaves its pen and brush behind, so DrawMark sets its own. Many edges
// lie on half units because a pen 1 wide reaches half a unit to each side: a line at 1.5 fills
// exactly the column from 1 to 2.
void DrawShape(QPainter& p, Shape shape, QRgb colour)
{
    const QColor fill = QColor::fromRgba(colour);
    const QColor line = Outline(colour);
    p.setPen(QPen(line, 1));
    switch (shape) {
    case Shape::Grid:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // The header band starts at 2 and 3, just inside the frame's line, so it does not paint
        // over the border.
        p.fillRect(QRectF(2, 3, 12, 3), fill);
        p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        p.drawLine(QPointF(6.5, 6), QPointF(6.5, 13.5));
        p.drawLine(QPointF(10.5, 6), QPointF(10.5, 13.5));
        break;
    case Shape::Document:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {3.5, 14.5}}));
        // The outline is done, so the pen changes to the kind's colour for the text lines, the
        // only place where a document shows it.
        p.setPen(QPen(fill, 1));
        for (double y : {6.5, 9.0, 11.5})
            p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
        break;
    case Shape::Person:
        p.setBrush(fill);
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
        break;
    case Shape::People:
        // The person behind is drawn first and lighter; the one in front then overlaps it.
        p.setBrush(fill.lighter(130));
        p.drawEllipse(QRectF(8.5, 1.5, 5, 5));
        p.drawRoundedRect(QRectF(7.5, 7, 8, 6), 2.5, 2.5);
        p.setBrush(fill);
        p.drawEllipse(QRectF(2.5, 3.5, 5.5, 5.5));
        p.drawRoundedRect(QRectF(0.5, 9.5, 9.5, 6), 3, 3);
        break;
    case Shape::Cylinder:
        p.setBrush(fill);
        p.drawRect(QRectF(2.5, 4, 11, 9));
        p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
        // The bottom ellipse spans 10.5 to 14.5, and this borderless rectangle ends at its middle,
        // 12.5. It hides the upper arc, so only the front curve of the base remains. The lighter
        // lid comes last, over the top of the body.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 4, 10, 8.5));
        p.setPen(QPen(line, 1));
        p.setBrush(fill.lighter(140));
        p.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
        break;
    case Shape::Box:
        p.setBrush(fill);
        p.drawRect(QRectF(2.5, 5.5, 11, 9));
        p.setBrush(fill.lighter(140));
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        p.drawLine(QPointF(6.5, 8.5), QPointF(9.5, 8.5));
        break;
    case Shape::Book:
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(3.5, 1.5, 10, 13), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 12, 10, 2.5));
        // The spine covers the left edge of both the cover and the white page strip, so it must
        // follow them.
        p.fillRect(QRectF(2, 1.5, 2, 13), line);
        break;
    case Shape::Folder:
        p.setBrush(fill);
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
        p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
        break;
    case Shape::Gear: {
        p.setBrush(fill);
        QPainterPath gear;
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(8, 8);
            // The rotation acts on the tooth before the move to the centre, so each one turns
            // around the hub. The first lands at x 6.5 to 9.5, y 1 to 4, and seven more follow in
            // steps of 45 degrees.
            t.rotate(i * 45);
            gear.addPolygon(t.map(QPolygonF(QRectF(-1.5, -7, 3, 3))));
        }
        gear.addEllipse(QPointF(8, 8), 5, 5);
        // The radius 5 disc starts at y 3 and so overlaps the teeth. Simplifying merges them into
        // one outline; otherwise their inner edges would show as lines.
        p.drawPath(gear.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 2, 2);
        break;
    }
    case Shape::Shield: {
        QPainterPath shield;
        shield.moveTo(8, 1);
        shield.lineTo(14, 3);
        // The right side curves down to the tip at (8, 15), and the next curve mirrors it around x
        // = 8 back up to (2, 3).
        shield.cubicTo(14, 9, 12, 13, 8, 15);
        shield.cubicTo(4, 13, 2, 9, 2, 3);
        shield.closeSubpath();
        p.setBrush(fill);
        p.drawPath(shield);
        break;
    }
    case Shape::Bolt:
        p.setBrush(fill);
        p.drawPolygon(QPolygonF({QPointF(9.5, 0.5), QPointF(3, 9), QPointF(7.5, 9), QPointF(5.5, 15.5),
                                 QPointF(13, 6), QPointF(8.5, 6), QPointF(10.5, 0.5)}));
        break;
    case Shape::Key:
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 4, 7, 7));
        p.drawRect(QRectF(8, 6.5, 7, 2));
        p.drawRect(QRectF(12, 8.5, 2, 3));
        // The hole is painted white after the ring, as it is a disc on top and not a real opening.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3.5, 6, 3, 3));
        break;
    case Shape::Star: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Even points lie on radius 7 and odd ones on radius 3, which gives five tips. The -90
            // puts the first at the top: i = 0 gives (8, 1.5), and i = 5 gives the notch right
            // below at (8, 11.5).
            const double r = i % 2 ? 3 : 7;
            const double a = (i * 36 - 90) * 3.14159265 / 180;
            star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        p.setBrush(fill);
        p.drawPolygon(star);
        break;
    }
    case Shape::Chart:
        p.setBrush(fill);
        // The bars grow to the right but share one base line: 8.5 + 6, 4.5 + 10 and 1.5 + 13 all
        // come to 14.5.
        p.drawRect(QRectF(2.5, 8.5, 3, 6));
        p.drawRect(QRectF(6.5, 4.5, 3, 10));
        p.drawRect(QRectF(10.5, 1.5, 3, 13));
        break;
    case Shape::Server:
        // The case and its small lamp have fixed colours; only the two slots take the glyph's
        // fill.
        p.setBrush(QColor(0xde, 0xdd, 0xda));
        p.drawRect(QRectF(3.5, 0.5, 9, 15));
        p.setBrush(fill);
        for (double y : {2.5, 6.0})
            p.drawRect(QRectF(5, y, 6, 2));
        p.fillRect(QRectF(10, 12, 1.5, 1.5), QColor(0x26, 0xa2, 0x69));
        break;
    // Nothing to draw here, since DrawMark fills the whole picture for a sign.
    case Shape::Sign:
        break;
    }
}

// A mark over the shape's lower right corner, or the whole picture for Sign.
void DrawMark(QPainter& p, const Glyph& glyph)
{
    if (!*glyph.mark)
        return;
    const QString text = QString::fromLatin1(glyph.mark);
    QFont font = p.font();
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif);
    if (glyph.shape == Shape::Sign) {
        // Longer marks get smaller letters to fit the 16 units: "?" is drawn at 14, "01" at 10 and
        // "idx" at 8.
        font.setPixelSize(text.size() <= 1 ? 14 : text.size() == 2 ? 10 : 8);
        p.setFont(font);
        p.setPen(QColor::fromRgba(glyph.colour));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
        return;
    }
    font.setPixelSize(8);
    p.setFont(font);
    // One letter takes 7.5 units and each further one adds 3. So "v" starts at 8.5, while "01" is
    // 10.5 wide and starts at 5.5; both end at the right edge, 16.
    const double width = 7.5 + 3.0 * double(text.size() - 1);
    const QRectF badge(16 - width, 8.5, width, 7.5);
    p.setPen(QPen(Outline(glyph.colour), 1));
    p.setBrush(Qt::white);
    // Pulled in by half a unit so the border's outer half stays inside the pixmap instead of being
    // cut off at 16.
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    // The letters are dark for every kind, for contrast on the white badge; the kind's colour is
    // in the border.
    p.setPen(QColor(0x24, 0x1f, 0x31));
    p.drawText(badge, Qt::AlignCenter, text);
}

QPixmap Draw(const Glyph& glyph, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Size 32 gives a factor of 2, which also doubles pen widths and letter sizes, so both sizes
    // show the same picture.
    p.scale(size / 16.0, size / 16.0);
    DrawShape(p, glyph.shape, glyph.colour);
    DrawMark(p, glyph);
    return pixmap;
}

} // namespace

QIcon CObjectKindIcon::Get(int image)
{
    // Filled on demand and kept for the rest of the run. As pixmaps need the GUI application and
    // its thread, Get must be called there.
    static std::array<QIcon, OBJKIND_COUNT> icons;
    // Numbers outside the array give a null icon, not the question mark, which is for numbers in
    // range without a picture.
    if (image < 0 || image >= OBJKIND_COUNT)
        return {};
    // An icon without pixmaps is null, which marks the slot as not yet drawn; the first pixmap
    // added changes that.
    if (icons[image].isNull()) {
        const Glyph glyph = GlyphOf(image);
        // With a drawn 32 pixel version, larger requests need not stretch the small one.
        for (int size : {16, 32})
            icons[image].addPixmap(Draw(glyph, size));
    }
    return icons[image];
}
