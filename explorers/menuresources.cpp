/*
 * Builds popup menus from short lists of command ids and texts, made anew on each call and owned
 * by the given widget.
 */
#include "explorers/menuresources.h"

#include "platform/sjistext.h"

#include <QMenu>

#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int, const char*>>; // id 0: a separator

QMenu* MakeMenu(const Entries& entries, QWidget* owner)
{
    auto* menu = new QMenu(owner);
    for (const auto& [id, text] : entries) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(platform::ToQt(text));
        // The id travels as the action's data because nothing is connected here; whoever shows the
        // menu reads it from the chosen action.
        action->setData(id);
    }
    return menu;
}

} // namespace

QMenu* CMenuResources::Load(unsigned menuId, int subIndex, QWidget* owner)
{
    if (menuId != IDR_SEARCH_CONDITION)
        return nullptr;
    // Cases follow the resource's sub-menu positions, so the gap at 1 must stay.
    switch (subIndex) {
    case 0: return MakeMenu({{ID_DESIGN_OUTPUT_ALL, "全て選択(&S)"}, {ID_DESIGN_OUTPUT_NONE, "全て除外(&E)"}}, owner);
    case 2: return MakeMenu({{ID_DESIGN_CLEAR_CONDITIONS, "全ての検索条件ｸﾘｱ(&C)"}}, owner);
    case 3: return MakeMenu({{ID_DESIGN_ORDER_ALL, "全て選択(&S)"}, {ID_DESIGN_ORDER_NONE, "全て除外(&E)"}}, owner);
    default: return nullptr; // sub-menu 1 is not used
    }
}
