// Generic singly linked list of untyped items, with one built-in iteration cursor.
#pragma once

// One link of the chain. `data` may be null; the list never reads what it points to.
typedef struct ListNode {
    void *data;
    struct ListNode *next; // null in the last node
} ListNode;

// The list header.
//
// Invariants: following `next` from `head` visits exactly `count` nodes and ends at
// `tail`, whose `next` is null; `count` is 0 exactly when `head` and `tail` are null.
//
// The cursor: null after listCreate, after listClear/listClearWithData, and once
// listNext has run past the last node (it then stays null under listNext). Only
// listFirst and listNext move it; insertions never do. listRemove sets it to null
// when it unlinks the node the cursor stands on. While it is not null, cursor->data
// is the item that the last listFirst or listNext returned.
typedef struct List {
    ListNode *head;
    ListNode *tail;
    ListNode *cursor;
    int count;
} List;

// Negative: newItem belongs before listItem. Zero or positive: it does not.
typedef int (*CompareFn)(const void *newItem, const void *listItem);
// Non-zero: item matches key.
typedef int (*KeyMatchFn)(const void *key, const void *item);
// Non-zero: item matches.
typedef int (*MatchFn)(const void *item);

// Allocates a node holding `data` and linked to `next`. Exits the process with a
// message on standard error when the heap is exhausted; never returns null.
ListNode *nodeCreate(void *data, ListNode *next);
// Releases the node, never its item. A null node is ignored.
void nodeDestroy(ListNode *node);
void *nodeData(const ListNode *node);
void nodeSetData(ListNode *node, void *data);
ListNode *nodeNext(const ListNode *node);
void nodeSetNext(ListNode *node, ListNode *next);

// Returns a new empty list (head, tail, cursor null; count 0). Exits the process with
// a message on standard error when the heap is exhausted; never returns null.
List *listCreate(void);
// Releases every node and then the header; the items stay the caller's.
void listDestroy(List *list);
// Releases every item (with free), every node and the header, each exactly once.
// Items must come from malloc or be null.
void listDestroyWithData(List *list);
// Releases every node and leaves the list empty and usable; items are untouched.
void listClear(List *list);
// Releases every item (with free) and every node; the list stays, empty and usable.
void listClearWithData(List *list);

// Number of items; constant time.
int listCount(const List *list);
// Same as listCount.
int listLength(const List *list);
// 1 when the list holds no item, else 0.
int listIsEmpty(const List *list);

// Appends `item` (null allowed) after the last node in constant time; cursor unchanged.
void listInsertLast(List *list, void *item);
// Same as listInsertLast.
void listInsert(List *list, void *item);
// Puts `item` before the first node in constant time; cursor unchanged.
void listInsertFirst(List *list, void *item);
// Inserts `item` before the first node for which compare(item, node item) is negative,
// or at the end when there is none; equal items keep their insertion order. compare is
// called once per node up to and including that node, and never on an empty list.
void listInsertSorted(List *list, void *item, CompareFn compare);

// Moves the cursor to the first node and returns its item; null on an empty list.
void *listFirst(List *list);
// Moves the cursor one node on and returns the item there; null past the end. A null
// cursor stays null. A null item also gives null: walk by listCount to tell them apart.
void *listNext(List *list);

// First item, from head on, for which matches(key, item) is non-zero; null when none.
// The key is passed on unchanged; each node is tested at most once.
void *listFindByKey(const List *list, const void *key, KeyMatchFn matches);
// First item, from head on, for which matches(item) is non-zero; null when none.
void *listFind(const List *list, MatchFn matches);

// Unlinks and releases the first node, from head on, whose data is `item` (compared by
// identity; null allowed). The item itself is not released. Returns 1 when a node was
// removed, 0 when none holds the item. A cursor on the removed node becomes null.
int listRemove(List *list, const void *item);
