#pragma once
// The explorer's context menus as the user meets them: a right click on a node's item opens its
// menu, whose items are found by their text.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeWidgetItem>
#include <string>
#include <vector>

#include "aerotally/ui/explorer/LeftView.h"

// A right click on the node's item; the menu it opened, or null.
inline QMenu* RightClick(CLeftView& explorer, const explorer::Node* node)
{
    if (QMenu* open = explorer.Popup())
        open->close();
    QTreeWidgetItem* item = explorer.ItemOf(node);
    if (item == nullptr)
        return nullptr;
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
    explorer.scrollToItem(item);
    QTest::mouseClick(explorer.viewport(), Qt::RightButton, {}, explorer.visualItemRect(item).center());
    return explorer.Popup();
}

inline QAction* MenuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

inline std::vector<std::string> MenuTexts(QMenu* menu)
{
    std::vector<std::string> texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.push_back(action->text().toStdString());
    return texts;
}

// Right click, then the menu item, which must be there and enabled.
inline void ChooseMenuItem(CLeftView& explorer, const explorer::Node* node, const QString& text)
{
    QMenu* menu = RightClick(explorer, node);
    ASSERT_NE(menu, nullptr) << text.toStdString();
    QAction* action = MenuItem(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    ASSERT_TRUE(action->isEnabled()) << text.toStdString();
    action->trigger();
}
