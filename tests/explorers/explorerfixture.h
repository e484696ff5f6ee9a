// The shared set-up of the explorer tests: a scripted catalogue standing behind
// the explorers' host, a property pane and a DB explorer tree wired to it, and the
// message boxes recorded instead of shown.
#pragma once

#include "explorers/dbexplorertree.h"
#include "explorers/propertybar.h"
#include "fakecatalogdriver.h"
#include "platform/profilestore.h"
#include "platform/ui/messagebox.h"
#include "platform/uicall.h"
#include "testexplorerhost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

struct RecordedBox {
    platform::BoxKind kind;
    std::string text;
    bool on_ui_thread;
};

class ExplorerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.Install(&m_driver);
        m_host.bookmarks = &m_bookmarks;
        m_bookmarks.SetKey("PostgreSQL-testhost-testdb");
        m_driver.m_log = &m_host.log;
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text, platform::IsUiThread()});
            return platform::BoxAnswer::Ok;
        });
        m_bar = std::make_unique<CPropertyBar>();
        m_bar->resize(320, 480);
        m_bar->show();
        m_tree = std::make_unique<CDbExplorerTree>();
        m_tree->SetPropertyBar(m_bar.get());
        m_tree->resize(240, 400);
        m_tree->show();
    }

    void TearDown() override
    {
        m_tree.reset(); // joins its workers before the pane and the driver go
        m_bar.reset();
        platform::SetMessageBoxHook({});
        m_host.Uninstall();
    }

    // Builds the tree and lets the connection's property fetch end.
    void Build()
    {
        m_tree->BuildTree();
        Settle();
    }

    // Every fetch ended and every posted call (boxes) delivered.
    void Settle()
    {
        m_tree->WaitForFetches();
        QCoreApplication::processEvents();
    }

    bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
    {
        return platform::WaitWithEvents(done, ms);
    }

    QTreeWidgetItem* Folder(int kind) { return m_tree->FolderOfKind(kind); }

    void Expand(int kind) { Folder(kind)->setExpanded(true); }

    std::vector<std::string> Children(QTreeWidgetItem* item)
    {
        std::vector<std::string> texts;
        for (int i = 0; item && i < item->childCount(); ++i)
            texts.push_back(m_tree->GetItemText(item->child(i)));
        return texts;
    }

    QTreeWidgetItem* Child(int kind, const std::string& name)
    {
        QTreeWidgetItem* folder = Folder(kind);
        for (int i = 0; folder && i < folder->childCount(); ++i)
            if (m_tree->GetItemText(folder->child(i)) == name)
                return folder->child(i);
        return nullptr;
    }

    // Expands the folder of `kind`, then selects its object `name` and waits for
    // the property fetch.
    void SelectObject(int kind, const std::string& name)
    {
        if (!m_tree->IsKindLoaded(kind)) {
            Expand(kind);
            Settle();
        }
        QTreeWidgetItem* item = Child(kind, name);
        ASSERT_NE(item, nullptr) << name;
        m_tree->setCurrentItem(item);
        Settle();
    }

    std::vector<std::string> GridColumn(CGridCtrl* grid, int col, int firstRow = 0);

    // The favourites in a profile file of the test's own.
    QTemporaryDir m_profile_dir;
    platform::CProfileStore m_profile{m_profile_dir.filePath(QStringLiteral("profile.ini")).toStdString()};
    CBookMarkStore m_bookmarks{&m_profile};
    CFakeCatalogDriver m_driver;
    CTestExplorerHost m_host;
    std::unique_ptr<CPropertyBar> m_bar;
    std::unique_ptr<CDbExplorerTree> m_tree;
    std::vector<RecordedBox> m_boxes;
};

#include "controls/gridctrl.h"

inline std::vector<std::string> ExplorerFixture::GridColumn(CGridCtrl* grid, int col, int firstRow)
{
    std::vector<std::string> texts;
    for (int r = firstRow; r < grid->GetRowCount(); ++r)
        texts.push_back(grid->GetCellText(r, col));
    return texts;
}
