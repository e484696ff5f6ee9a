// The explorer's kind pictures: each kind its own.
#include "explorers/objectkindicon.h"

#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <map>

// Two kinds drawn alike (a kind the glyph table forgot falls to its "?") could
// not be told apart in the tree.
TEST(ObjectKindIcon, EveryKindHasAPictureOfItsOwn)
{
    std::map<int, QImage> seen;
    for (int kind = 0; kind < OBJKIND_COUNT; ++kind) {
        if (kind == 23 || kind == 24) // not assigned
            continue;
        const QIcon icon = CObjectKindIcon::Get(kind);
        ASSERT_FALSE(icon.isNull()) << kind;
        const QImage image = icon.pixmap(16, 16).toImage();
        for (const auto& [other, picture] : seen)
            EXPECT_NE(image, picture) << "kinds " << other << " and " << kind << " look alike";
        seen.emplace(kind, image);
    }
    EXPECT_TRUE(CObjectKindIcon::Get(OBJKIND_COUNT).isNull());
    EXPECT_TRUE(CObjectKindIcon::Get(-1).isNull());
}
