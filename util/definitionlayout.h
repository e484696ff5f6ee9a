// The definition layout of an object kind (CUtility::GetDefinitionKind): which
// parts an object's definition holds besides its properties. The property pane
// builds its tabs from it, the property fetch asks the driver only for those
// parts, and the definition document writes those sections.
//
// Plain constants and functions of them: any thread may call these.
#pragma once

enum DefinitionLayout : int {
    DEFLAYOUT_PROPERTIES = 0,       // properties only
    DEFLAYOUT_FIELDS_INDEXES = 1,   // fields (columns) and indexes
    DEFLAYOUT_FIELDS_SOURCE = 2,    // fields and source
    DEFLAYOUT_FIELDS = 3,           // fields
    DEFLAYOUT_SOURCE = 4,           // source
    DEFLAYOUT_MEMBERS = 5,          // a member list (its caption: GetMemberListCaption)
    DEFLAYOUT_MEMBERS_SOURCE = 6,   // a member list and source
    DEFLAYOUT_ORACLE_USER = 7,      // five sub-lists: roles, system and object privileges, consumer groups, quotas
    DEFLAYOUT_ROLE = 8,             // four sub-lists: roles, system and object privileges, consumer groups
    DEFLAYOUT_RESOURCE_PLAN = 9,    // two sub-lists: allocation and parallelism
};

constexpr bool LayoutHasFields(int layout)
{
    return layout == DEFLAYOUT_FIELDS_INDEXES || layout == DEFLAYOUT_FIELDS_SOURCE || layout == DEFLAYOUT_FIELDS;
}

constexpr bool LayoutHasIndexes(int layout) { return layout == DEFLAYOUT_FIELDS_INDEXES; }

constexpr bool LayoutHasSource(int layout)
{
    return layout == DEFLAYOUT_FIELDS_SOURCE || layout == DEFLAYOUT_SOURCE || layout == DEFLAYOUT_MEMBERS_SOURCE;
}

constexpr bool LayoutHasMembers(int layout)
{
    return layout == DEFLAYOUT_MEMBERS || layout == DEFLAYOUT_MEMBERS_SOURCE;
}

constexpr int LayoutSubListCount(int layout)
{
    switch (layout) {
    case DEFLAYOUT_ORACLE_USER: return 5;
    case DEFLAYOUT_ROLE: return 4;
    case DEFLAYOUT_RESOURCE_PLAN: return 2;
    default: return 0;
    }
}
