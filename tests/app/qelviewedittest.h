// The fixture of the SQL view's editing tests: a view without a frame, the
// editor settings the tests expect, message boxes recorded instead of shown,
// and the text and selection in byte offsets.
#pragma once

#include "app/appsettings.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "platform/ui/messagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <string>
#include <utility>
#include <vector>

class QelViewEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageBoxHook([this](platform::BoxKind kind, const std::string& text, const std::string&) {
            m_boxes.push_back({kind, text});
            return platform::BoxAnswer::Ok;
        });
        CAppSettings& s = theApp.m_settings;
        s.m_comment = "--";
        s.m_tab_istab = 0;
        s.m_tab_cnt = 4;
        m_view = new CQelView();
    }

    void TearDown() override
    {
        delete m_view;
        platform::SetMessageBoxHook({});
    }

    // The text and a selection in byte offsets, with nothing to undo.
    void Load(const std::string& text, long start, long end)
    {
        m_view->SetAllText(text);
        m_view->ClearUndo();
        m_view->SetSel(start, end);
    }
    std::string Text() const
    {
        std::string text;
        m_view->GetAllText(text);
        return text;
    }
    std::pair<long, long> Sel() const
    {
        long s = 0, e = 0;
        m_view->GetSel(s, e);
        return {s, e};
    }
    void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(m_view->Editor(), &press);
    }

    struct Box {
        platform::BoxKind kind;
        std::string text;
    };
    std::vector<Box> m_boxes;
    CQelView* m_view = nullptr;
};
