// The DB explorer's pictures of the object kinds: for each kind a glyph that says
// what it is (a table's grid, a trigger's bolt, a function's "f()", a user's
// figure...), drawn here from one table of shape, colour and mark, so the
// tree, the folders and the property pane show the same picture of a kind.
//
// UI thread only (the icons are made and cached on first use).
#pragma once

#include <QIcon>

class CObjectKindIcon {
public:
    // The picture of an image index of the explorer: an object kind, or
    // kServerImage for the connection at the root. Null outside 0..63.
    static QIcon Get(int image);

    // The explorer's image index of the connection itself (the tree's root).
    static constexpr int kServerImage = 16;
};
