/*
 * Tests the doubly linked list that owns its items: inserting, removing, moving runs between
 * lists, and deletion. An item's id shows the order, and a counter raised by its destructor shows
 * when it died. Ids reads a list in both directions and compares the length with the stored count,
 * so broken back links or a wrong count fail wherever it is used. An ItemRun owns a chain while it
 * is outside a list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "verify/BasicList.h"

namespace {

// An item that counts its deletions.
struct Item : BasicItem {
    explicit Item(int id, int* deleted = nullptr) : id(id), deleted(deleted) {}
    ~Item() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    int id;
    // Borrowed, and null when nobody counts. The counter must outlive the item, so the tests
    // declare it before their lists.
    int* deleted;
};

std::unique_ptr<Item> Make(int id, int* deleted = nullptr)
{
    return std::make_unique<Item>(id, deleted);
}

// Steps from the head, so index 0 is the first item. The index must be below the item count, as
// the walk does not check for the end.
Item* At(const BasicList& list, int index)
{
    BasicItem* item = list.GetHead();
    while (index-- > 0)
        item = item->GetNext();
    return static_cast<Item*>(item);
}

// The ids from head to tail, checked against the walk from tail to head.
std::vector<int> Ids(const BasicList& list)
{
    // The backward walk inserts at the front, so both vectors end up in head-to-tail order.
    std::vector<int> forward, backward;
    for (BasicItem* i = list.GetHead(); i != nullptr; i = i->GetNext())
        forward.push_back(static_cast<Item*>(i)->id);
    for (BasicItem* i = list.GetTail(); i != nullptr; i = i->GetPrev())
        backward.insert(backward.begin(), static_cast<Item*>(i)->id);
    EXPECT_EQ(forward, backward) << "links out of step";
    EXPECT_EQ(static_cast<int>(forward.size()), list.GetCount());
    return forward;
}

BasicList ListOf(std::initializer_list<int> ids, int* deleted = nullptr)
{
    BasicList list;
    for (int id : ids)
        list.Append(Make(id, deleted));
    return list;
}

}  // namespace

TEST(BasicList, AppendAndPrependIntoEmptyListGiveOneItem)
{
    BasicList a, b;
    a.Append(Make(1));
    b.Prepend(Make(1));
    for (BasicList* list : {&a, &b}) {
        EXPECT_EQ(Ids(*list), std::vector<int>{1});
        EXPECT_EQ(list->GetHead(), list->GetTail());
        EXPECT_EQ(list->GetHead()->GetPrev(), nullptr);
        EXPECT_EQ(list->GetHead()->GetNext(), nullptr);
    }
    b.Prepend(Make(0));
    b.Append(Make(2));
    EXPECT_EQ(Ids(b), (std::vector<int>{0, 1, 2}));
}

TEST(BasicList, InsertMovesHeadOrTailOnlyAtTheEnds)
{
    BasicList list = ListOf({1, 3});
    list.InsertAfter(Make(4), list.GetTail());
    EXPECT_EQ(At(list, 2)->id, 4);
    EXPECT_EQ(list.GetTail(), At(list, 2));
    // From 1, 3, 4 the list becomes 1, 2, 3, 4, then 0 takes over the head. Inserting 5 before the
    // tail puts it last but one and leaves 4 as the tail.
    list.InsertAfter(Make(2), list.GetHead());
    list.InsertBefore(Make(0), list.GetHead());
    list.InsertBefore(Make(5), list.GetTail());
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 5, 4}));
    EXPECT_EQ(static_cast<Item*>(list.GetHead())->id, 0);
    EXPECT_EQ(static_cast<Item*>(list.GetTail())->id, 4);
}

TEST(BasicList, RemoveHandsTheItemBackUnlinked)
{
    int deleted = 0;
    BasicList list = ListOf({1, 2, 3}, &deleted);
    for (int index : {1, 1, 0}) {  // middle, then tail, then the only item
        std::unique_ptr<BasicItem> item = list.Remove(At(list, index));
        EXPECT_EQ(item->GetPrev(), nullptr);
        EXPECT_EQ(item->GetNext(), nullptr);
    }
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(deleted, 3);  // each removed item died with its unique_ptr, once
}

TEST(BasicList, CutRunAndLinkRunMoveItemsBetweenLists)
{
    BasicList a = ListOf({1, 2, 3, 4, 5});
    BasicList b = ListOf({10, 11});
    // A run includes both its ends: 2, 3 and 4 leave, and 1 and 5 are joined.
    ItemRun run = a.CutRun(At(a, 1), At(a, 3));
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 5}));
    b.LinkRun(std::move(run), b.GetHead());
    EXPECT_EQ(Ids(b), (std::vector<int>{10, 2, 3, 4, 11}));

    ItemRun tail = b.CutRun(At(b, 3), b.GetTail());
    EXPECT_EQ(static_cast<Item*>(b.GetTail())->id, 3);
    a.LinkRun(std::move(tail), nullptr);  // at the head
    EXPECT_EQ(Ids(a), (std::vector<int>{4, 11, 1, 5}));
    // LinkRun puts the run after the given item. The two arguments touch different lists, so it
    // does not matter which is evaluated first.
    a.LinkRun(b.CutRun(b.GetHead(), b.GetTail()), a.GetTail());  // everything, at the tail
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(Ids(a), (std::vector<int>{4, 11, 1, 5, 10, 2, 3}));
}

TEST(BasicList, TakeOverMovesItemsAndDeletesTheFormerOnes)
{
    int deleted = 0;
    BasicList target = ListOf({1, 2}, &deleted);
    BasicList source = ListOf({7, 8, 9});
    target.TakeOver(source);
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetTail(), nullptr);
    EXPECT_EQ(Ids(target), (std::vector<int>{7, 8, 9}));

    BasicList moved(std::move(target));
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_EQ(Ids(moved), (std::vector<int>{7, 8, 9}));
}

TEST(BasicList, DetachedChainKeepsItsLinksAndOwnsItsItems)
{
    int deleted = 0;
    BasicList list = ListOf({1, 2, 3}, &deleted);
    {
        // The inner links stay intact; first owns the chain and last is a plain pointer. Nothing
        // is deleted until adopted, built from the chain, goes out of scope.
        ItemRun chain = list.Detach();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(chain.first->GetNext()->GetNext(), chain.last);
        EXPECT_EQ(chain.last->GetPrev()->GetPrev(), chain.first.get());
        EXPECT_EQ(deleted, 0);
        BasicList adopted(std::move(chain));
        EXPECT_EQ(Ids(adopted), (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(deleted, 3);
}

TEST(BasicList, LongListIsDeletedWithoutDeepRecursion)
{
    int deleted = 0;
    {
        BasicList list;
        for (int i = 0; i < 500000; ++i)
            list.Append(Make(i, &deleted));
        // Index 10 is the eleventh item, so the list keeps ten and the run owns 499990. If each
        // item deleted its successor, destroying such a chain would nest one call per item and
        // could exhaust the stack.
        ItemRun run = list.CutRun(At(list, 10), list.GetTail());  // a long detached chain too
    }
    EXPECT_EQ(deleted, 500000);
}
