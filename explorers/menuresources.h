// The menu resources of the explorers' dialogs for their flat menu buttons: 243,
// the search-condition dialog's (sub-menus 0, 2 and 3). The DB explorer's context
// menu (166) is CDbExplorerMenu. Load is what the workspace installs as the flat
// menu buttons' loader. UI thread only.
#pragma once

class QMenu;
class QWidget;

class CMenuResources {
public:
    enum : unsigned { IDR_SEARCH_CONDITION = 243 };
    enum : int {
        ID_DESIGN_ORDER_ALL = 32905,
        ID_DESIGN_ORDER_NONE = 32906,
        ID_DESIGN_CLEAR_CONDITIONS = 32908,
        ID_DESIGN_OUTPUT_ALL = 32909,
        ID_DESIGN_OUTPUT_NONE = 32910,
    };

    // Sub-menu `subIndex` of menu `menuId`, parented to `owner`, each action's data
    // its command id; null for a menu or sub-menu that does not exist.
    static QMenu* Load(unsigned menuId, int subIndex, QWidget* owner);
};
