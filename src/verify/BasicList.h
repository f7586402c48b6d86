#pragma once
// Owning doubly linked lists of the verification library (fixes of a track, control points
// of a task, waypoints, polygon vertices, airspace, replay slots). Every element derives from
// BasicItem, every collection from BasicList. An item is owned by its predecessor's next link
// (the first by the list's head), so each item has exactly one owner; items enter a list as
// std::unique_ptr and leave it the same way.
#include <memory>

class Plotter;

class BasicItem;

// A detached chain of items from first to last, owning them; what CutRun and Detach give and
// what LinkRun and the list constructor take. The items keep their links within the chain.
struct ItemRun {
    std::unique_ptr<BasicItem> first;
    BasicItem* last = nullptr;

    bool IsEmpty() const { return first == nullptr; }
};

class BasicItem {
public:
    BasicItem() = default;
    // Deletes what the item still owns (the rest of a detached chain), one item at a time.
    virtual ~BasicItem();
    BasicItem(const BasicItem&) = delete;
    BasicItem& operator=(const BasicItem&) = delete;

    // Called once the whole list is built.
    virtual void Init() {}
    virtual void Draw(Plotter* plotter);

    BasicItem* GetPrev() const { return m_prev; }
    BasicItem* GetNext() const { return m_next.get(); }

private:
    friend class BasicList;
    static void DeleteChain(std::unique_ptr<BasicItem> chain);

    BasicItem* m_prev = nullptr;
    std::unique_ptr<BasicItem> m_next;
};

class BasicList {
public:
    BasicList() = default;
    // Adopts a detached chain as the list's contents.
    explicit BasicList(ItemRun run);
    virtual ~BasicList();
    BasicList(BasicList&& other) noexcept;
    BasicList& operator=(BasicList&& other) noexcept;
    BasicList(const BasicList&) = delete;
    BasicList& operator=(const BasicList&) = delete;

    // Draws every item from head to tail.
    virtual void Draw(Plotter* plotter);

    BasicItem* GetHead() const { return m_head.get(); }
    BasicItem* GetTail() const { return m_tail; }
    bool IsEmpty() const { return m_head == nullptr; }
    int GetCount() const;

    // Each returns the inserted item. Members must belong to this list.
    BasicItem* Append(std::unique_ptr<BasicItem> item);
    BasicItem* Prepend(std::unique_ptr<BasicItem> item);
    BasicItem* InsertAfter(std::unique_ptr<BasicItem> item, BasicItem* member);
    BasicItem* InsertBefore(std::unique_ptr<BasicItem> item, BasicItem* member);
    // Unlinks the item and hands it to the caller, with both links cleared.
    std::unique_ptr<BasicItem> Remove(BasicItem* item);

    // Unlinks the items from first to last (members in that order) and hands them over as a
    // chain; the items before and after them are joined.
    ItemRun CutRun(BasicItem* first, BasicItem* last);
    // Links a chain in after the member before (null: at the head).
    void LinkRun(ItemRun run, BasicItem* before);

    // Deletes every item.
    void RemoveAll();
    // Empties the list, handing its items over as a chain with their links intact.
    ItemRun Detach();
    // Deletes this list's items and moves the other's items here, leaving it empty.
    void TakeOver(BasicList& other);

private:
    // The owner of an item: its predecessor's next link, or the head.
    std::unique_ptr<BasicItem>& OwnerOf(BasicItem* item);

    std::unique_ptr<BasicItem> m_head;
    BasicItem* m_tail = nullptr;
};
