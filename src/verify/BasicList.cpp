/*
 * Keeps both directions of an owning doubly linked list in step: forward links own the items,
 * while backward links and m_tail are plain pointers. Prepend and the two inserts end in LinkRun,
 * and Remove cuts a run of one item with CutRun. Both rewrite the link that owns an item, which is
 * the head when the item has no predecessor. An empty list has a null head and a null tail, so
 * moves between lists clear both in the source.
 */
#include "verify/BasicList.h"

#include <utility>

// One item at a time, so that long tracks cannot exhaust the stack through nested destructors.
void BasicItem::DeleteChain(std::unique_ptr<BasicItem> chain)
{
    // The assignment takes the next link out of the old item before deleting it, so that item's
    // destructor finds an empty chain and goes no deeper.
    while (chain)
        chain = std::move(chain->m_next);
}

BasicItem::~BasicItem()
{
    DeleteChain(std::move(m_next));
}

void BasicItem::Draw(Plotter*) {}

// m_tail is initialised from m_head, so the two must stay declared in that order.
BasicList::BasicList(ItemRun run) : m_head(std::move(run.first)), m_tail(m_head ? run.last : nullptr)
{
    if (m_head)
        m_head->m_prev = nullptr;
}

BasicList::~BasicList()
{
    RemoveAll();
}

BasicList::BasicList(BasicList&& other) noexcept
    : m_head(std::move(other.m_head)), m_tail(std::exchange(other.m_tail, nullptr))
{
}

BasicList& BasicList::operator=(BasicList&& other) noexcept
{
    if (this != &other)
        TakeOver(other);
    return *this;
}

void BasicList::Draw(Plotter* plotter)
{
    for (BasicItem* item = GetHead(); item != nullptr; item = item->GetNext())
        item->Draw(plotter);
}

int BasicList::GetCount() const
{
    int count = 0;
    for (const BasicItem* item = GetHead(); item != nullptr; item = item->GetNext())
        ++count;
    return count;
}

std::unique_ptr<BasicItem>& BasicList::OwnerOf(BasicItem* item)
{
    return item->m_prev != nullptr ? item->m_prev->m_next : m_head;
}

BasicItem* BasicList::Append(std::unique_ptr<BasicItem> item)
{
    // What LinkRun does for one item at the tail, without its general cases: tracks are built
    // by appending fix after fix.
    BasicItem* raw = item.get();
    if (raw == nullptr)
        return nullptr;
    std::unique_ptr<BasicItem>& owner = m_tail != nullptr ? m_tail->m_next : m_head;
    // A chain still hanging on the item is deleted: exactly one item goes in, and it becomes the
    // tail.
    raw->m_next.reset();
    raw->m_prev = m_tail;
    owner = std::move(item);
    m_tail = raw;
    return raw;
}

BasicItem* BasicList::Prepend(std::unique_ptr<BasicItem> item)
{
    return InsertAfter(std::move(item), nullptr);
}

BasicItem* BasicList::InsertAfter(std::unique_ptr<BasicItem> item, BasicItem* member)
{
    BasicItem* raw = item.get();
    LinkRun(ItemRun{std::move(item), raw}, member);
    return raw;
}

BasicItem* BasicList::InsertBefore(std::unique_ptr<BasicItem> item, BasicItem* member)
{
    // For the head, the null predecessor makes LinkRun insert at the front.
    return InsertAfter(std::move(item), member->m_prev);
}

std::unique_ptr<BasicItem> BasicList::Remove(BasicItem* item)
{
    return std::move(CutRun(item, item).first);
}

ItemRun BasicList::CutRun(BasicItem* first, BasicItem* last)
{
    BasicItem* before = first->m_prev;
    std::unique_ptr<BasicItem>& owner = OwnerOf(first);
    ItemRun run{std::move(owner), last};
    // The move into run left the owner empty, so this joins the remaining items without deleting
    // any.
    owner = std::move(last->m_next);
    if (owner)
        owner->m_prev = before;
    else
        m_tail = before;
    first->m_prev = nullptr;
    return run;
}

void BasicList::LinkRun(ItemRun run, BasicItem* before)
{
    if (run.IsEmpty())
        return;
    std::unique_ptr<BasicItem>& owner = before != nullptr ? before->m_next : m_head;
    BasicItem* first = run.first.get();
    // The old successor must move out first: assigning to the owner while it still held it would
    // delete the rest of the list.
    run.last->m_next = std::move(owner);
    if (run.last->m_next)
        run.last->m_next->m_prev = run.last;
    else
        m_tail = run.last;
    first->m_prev = before;
    owner = std::move(run.first);
}

void BasicList::RemoveAll()
{
    // From the tail, the latest made and likeliest still in the cache.
    for (BasicItem* item = std::exchange(m_tail, nullptr); item != nullptr;) {
        // Read before the reset, which frees the item.
        BasicItem* before = item->m_prev;
        (before != nullptr ? before->m_next : m_head).reset();
        item = before;
    }
}

ItemRun BasicList::Detach()
{
    return ItemRun{std::move(m_head), std::exchange(m_tail, nullptr)};
}

void BasicList::TakeOver(BasicList& other)
{
    if (&other == this)
        return;
    RemoveAll();
    m_head = std::move(other.m_head);
    m_tail = std::exchange(other.m_tail, nullptr);
}
