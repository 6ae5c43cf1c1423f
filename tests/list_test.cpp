// Tests of the generic list: every link, head, tail, count and cursor after each step.
#include "list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Drives the list through its functions and then looks at its nodes directly. Most items are
// addresses in this array, where element i holds i, so a test can compare items by pointer while
// the comparison and match callbacks read numbers. After a change expectChain walks the links; the
// cursor, which holds the iteration state, is checked separately. The callbacks count their calls
// in globals, so a test must zero the counter just before the call it measures.
int items[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// i must be 0 to 7. The same index gives the same pointer, which is how a test stores one item
// twice.
void *item(int i) { return &items[i]; }

// Checks the whole chain against `expected`: each link, head, tail, tail->next, count.
void expectChain(const List *list, const std::vector<void *> &expected) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(listCount(list), (int)expected.size());
    EXPECT_EQ(listLength(list), listCount(list));
    EXPECT_EQ(listIsEmpty(list), expected.empty() ? 1 : 0);
    const ListNode *node = list->head;
    // Trails one node behind the walk and ends as the node that tail must equal. For an empty list
    // it stays NULL, so the same comparison then demands a null tail.
    const ListNode *last = NULL;
    for (size_t i = 0; i < expected.size(); i++) {
        // Must stop here rather than go on, since the next line reads the node.
        ASSERT_NE(node, nullptr) << "chain ends early at " << i;
        EXPECT_EQ(nodeData(node), expected[i]) << "item " << i;
        last = node;
        node = nodeNext(node);
    }
    // Catches a chain with extra nodes even when the stored count is right, and shows that the
    // last node's next link is null.
    EXPECT_EQ(node, nullptr) << "chain longer than count";
    EXPECT_EQ(list->tail, last);
    if (expected.empty()) {
        EXPECT_EQ(list->head, nullptr);
    }
}

// Appends in the order given, without sorting, and leaves the cursor null. The caller must destroy
// the list.
List *listOf(const std::vector<int> &indices) {
    List *list = listCreate();
    for (int i : indices) listInsert(list, item(i));
    return list;
}

std::vector<void *> itemsOf(const std::vector<int> &indices) {
    std::vector<void *> out;
    for (int i : indices) out.push_back(item(i));
    return out;
}

TEST(ListBasics, NewListIsEmptyAndIterationYieldsNull) {
    List *list = listCreate();
    expectChain(list, {});
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(listFirst(list), nullptr);
    EXPECT_EQ(listNext(list), nullptr);
    EXPECT_EQ(list->cursor, nullptr);
    listDestroy(list);
}

TEST(ListBasics, AppendingKeepsOrderAndIterationRunsOffTheEnd) {
    List *list = listCreate();
    listInsert(list, item(1));
    expectChain(list, {item(1)});
    EXPECT_EQ(list->head, list->tail);

    // Mixing the two calls shows that both append at the tail.
    listInsertLast(list, item(2));
    listInsert(list, item(3));
    expectChain(list, itemsOf({1, 2, 3}));
    EXPECT_EQ(list->cursor, nullptr) << "appending must not move the cursor";

    // The cursor marks the item last returned, not the one to come: it is on the tail once item 3
    // is out, and only the call after that makes it null.
    EXPECT_EQ(listFirst(list), item(1));
    EXPECT_EQ(list->cursor, list->head);
    EXPECT_EQ(listNext(list), item(2));
    EXPECT_EQ(listNext(list), item(3));
    EXPECT_EQ(list->cursor, list->tail);
    EXPECT_EQ(listNext(list), nullptr);
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(listNext(list), nullptr) << "a null cursor stays null";
    listDestroy(list);
}

TEST(ListBasics, ItemAppendedAtCursorIsReachedNext) {
    List *list = listOf({1});
    EXPECT_EQ(listFirst(list), item(1));
    // The append comes after listFirst, so listNext must read the link when it is called. A
    // successor remembered earlier would be null and item 2 would be missed.
    listInsert(list, item(2));
    EXPECT_EQ(list->cursor, list->head);
    EXPECT_EQ(listNext(list), item(2));
    listDestroy(list);
}

TEST(ListBasics, NullAndRepeatedItemsTakeOneNodeEach) {
    List *list = listCreate();
    listInsert(list, NULL);
    listInsert(list, item(1));
    listInsert(list, item(1));
    expectChain(list, {NULL, item(1), item(1)});
    EXPECT_EQ(listFirst(list), nullptr);
    // A null result alone cannot tell a stored null from the end of the list; the cursor can.
    EXPECT_NE(list->cursor, nullptr) << "a null item is not the end";
    EXPECT_EQ(listNext(list), item(1));
    listDestroy(list);
}

TEST(ListBasics, ClearEmptiesNullsCursorAndStaysUsable) {
    List *list = listCreate();
    listClear(list);
    expectChain(list, {});

    listInsert(list, item(1));
    listInsert(list, item(2));
    // Puts the cursor on a node that listClear is about to release. If it stayed there, the
    // listNext below would read freed memory.
    listFirst(list);
    listClear(list);
    expectChain(list, {});
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(listNext(list), nullptr);
    EXPECT_EQ(listFirst(list), nullptr);

    // Appending after a clear would link to a released node if the old tail had been kept.
    listInsert(list, item(3));
    expectChain(list, {item(3)});
    listDestroy(list);
}

// The sanitizer build turns a missed or double release here into a failure.
TEST(ListBasics, WithDataReleasesEveryItemAndNodeOnce) {
    List *list = listCreate();
    // These items come from malloc, not from the static array, because the WithData calls release
    // them.
    for (int i = 0; i < 5; i++) listInsert(list, malloc(16));
    // A null item takes a node but has nothing to release, and must not upset the call.
    listInsert(list, NULL);
    listFirst(list);
    listClearWithData(list);
    expectChain(list, {});
    EXPECT_EQ(list->cursor, nullptr);

    // Clearing keeps the list itself, so it can be filled again before the destroy call releases
    // items, nodes and list together.
    for (int i = 0; i < 3; i++) listInsert(list, malloc(8));
    listInsert(list, NULL);
    listDestroyWithData(list);
}

TEST(ListNodes, AccessorsAndNullDestroy) {
    // The second node is made first because a node is given its successor on creation. The link is
    // cut later, so each node needs its own destroy call.
    ListNode *second = nodeCreate(item(2), NULL);
    ListNode *first = nodeCreate(item(1), second);
    EXPECT_EQ(nodeData(first), item(1));
    EXPECT_EQ(nodeNext(first), second);
    nodeSetData(first, item(3));
    nodeSetNext(first, NULL);
    EXPECT_EQ(nodeData(first), item(3));
    EXPECT_EQ(nodeNext(first), nullptr);
    nodeDestroy(NULL);
    nodeDestroy(first);
    nodeDestroy(second);
}

TEST(ListInsertFirst, OnEmptyAndNonEmptyLists) {
    List *list = listCreate();
    listInsertFirst(list, item(1));
    expectChain(list, {item(1)});
    // Inserting at the front of an empty list has to set the tail too.
    EXPECT_EQ(list->head, list->tail);

    List *ab = listOf({1, 2});
    ListNode *oldTail = ab->tail;
    // The cursor is put on item 1 and must stay on that node, although the insertion makes it the
    // second.
    listFirst(ab);
    ListNode *cursor = ab->cursor;
    listInsertFirst(ab, item(3));
    expectChain(ab, itemsOf({3, 1, 2}));
    EXPECT_EQ(ab->tail, oldTail);
    EXPECT_EQ(ab->cursor, cursor);
    listDestroy(list);
    listDestroy(ab);
}

int compareCalls = 0;
// Negative, zero or positive as a is below, equal to or above b. The subtraction cannot overflow
// with the small values used here.
int byNumber(const void *a, const void *b) {
    compareCalls++;
    return *(const int *)a - *(const int *)b;
}
// With every pair a tie, a sorted insert must behave as an append.
int allEqual(const void *, const void *) {
    compareCalls++;
    return 0;
}

struct SortedCase {
    const char *name;
    std::vector<int> start;
    int inserted;
    std::vector<int> expected;
    // Shows how far the search goes: one comparison for each node up to and including the first
    // greater one, or for every node when none is greater.
    int expectedCalls;
};

TEST(ListInsertSorted, PlacesBeforeFirstGreaterItem) {
    // Inserting 4 into {2, 4, 6} passes 2, passes the equal 4 and stops at 6: three calls, giving
    // {2, 4, 4, 6}. Inserting 7 also takes three, as no node is greater and it goes to the tail.
    const SortedCase cases[] = {
        {"empty list", {}, 4, {4}, 0},
        {"smallest goes to head", {2, 4, 6}, 1, {1, 2, 4, 6}, 1},
        {"second place", {2, 4, 6}, 3, {2, 3, 4, 6}, 2},
        {"middle of four", {2, 4, 6, 8}, 5, {2, 4, 5, 6, 8}, 3},
        {"before the last", {2, 4, 6}, 5, {2, 4, 5, 6}, 3},
        {"largest goes to tail", {2, 4, 6}, 7, {2, 4, 6, 7}, 3},
        {"after equals", {2, 4, 6}, 4, {2, 4, 4, 6}, 3},
        {"unordered list: first greater", {6, 1, 2}, 3, {3, 6, 1, 2}, 1},
    };
    for (const SortedCase &c : cases) {
        SCOPED_TRACE(c.name);
        List *list = listOf(c.start);
        // Puts the cursor on the old head, where it must stay even when the new item becomes the
        // head. For the empty list it is null and must remain so.
        listFirst(list);
        ListNode *cursor = list->cursor;
        compareCalls = 0;
        listInsertSorted(list, item(c.inserted), byNumber);
        EXPECT_EQ(compareCalls, c.expectedCalls);
        expectChain(list, itemsOf(c.expected));
        EXPECT_EQ(list->cursor, cursor);
        listDestroy(list);
    }
}

TEST(ListInsertSorted, BuildsOrderAndKeepsEqualItemsInInsertionOrder) {
    List *list = listCreate();
    for (int i : {3, 1, 2}) listInsertSorted(list, item(i), byNumber);
    expectChain(list, itemsOf({1, 2, 3}));

    // Two more items of value 2 at addresses of their own, so the pointer comparison shows which
    // of the equals came first.
    int twoA = 2, twoB = 2;
    listInsertSorted(list, &twoA, byNumber);
    listInsertSorted(list, &twoB, byNumber);
    expectChain(list, {item(1), item(2), &twoA, &twoB, item(3)});

    List *flat = listCreate();
    for (int i : {5, 1, 3}) listInsertSorted(flat, item(i), allEqual);
    expectChain(flat, itemsOf({5, 1, 3}));
    listDestroy(list);
    listDestroy(flat);
}

int testCalls = 0;
int isOdd(const void *x) {
    testCalls++;
    return *(const int *)x % 2;
}
int keyMatchNegative(const void *key, const void *x) {
    testCalls++;
    // The match result is -7 rather than 1, so a search that tested for 1 or for a positive number
    // would fail.
    return *(const int *)key == *(const int *)x ? -7 : 0;
}

TEST(ListFind, StopsAtFirstMatchAndTestsEachNodeOnceOtherwise) {
    List *list = listOf({1, 2, 3});
    testCalls = 0;
    EXPECT_EQ(listFind(list, isOdd), item(1));
    EXPECT_EQ(testCalls, 1);

    List *evens = listOf({2, 4, 6});
    testCalls = 0;
    EXPECT_EQ(listFind(evens, isOdd), nullptr);
    EXPECT_EQ(testCalls, 3);

    int key = 3;
    testCalls = 0;
    EXPECT_EQ(listFindByKey(list, &key, keyMatchNegative), item(3))
        << "any non-zero result is a match";
    EXPECT_EQ(testCalls, 3);
    key = 9;
    EXPECT_EQ(listFindByKey(list, &key, keyMatchNegative), nullptr);

    List *empty = listCreate();
    testCalls = 0;
    EXPECT_EQ(listFind(empty, isOdd), nullptr);
    EXPECT_EQ(listFindByKey(empty, &key, keyMatchNegative), nullptr);
    // One count covers both searches: neither may call its callback when there are no nodes.
    EXPECT_EQ(testCalls, 0);
    expectChain(list, itemsOf({1, 2, 3}));
    listDestroy(list);
    listDestroy(evens);
    listDestroy(empty);
}

struct RemoveCase {
    const char *name;
    std::vector<int> start;
    int removed;
    // 1 when a node was removed, 0 when no node held the item.
    int expectedResult;
    std::vector<int> expected;
};

TEST(ListRemove, UnlinksFirstHolderAndMendsHeadAndTail) {
    // With {1, 2, 1}, removing 1 takes only the first node and leaves {2, 1}. Removing the tail of
    // {1, 2, 3} must move tail back to the node of 2 and null its link.
    const RemoveCase cases[] = {
        {"only node", {1}, 1, 1, {}},
        {"head of several", {1, 2, 3}, 1, 1, {2, 3}},
        {"middle", {1, 2, 3}, 2, 1, {1, 3}},
        {"tail", {1, 2, 3}, 3, 1, {1, 2}},
        {"held twice: nearer head goes", {1, 2, 1}, 1, 1, {2, 1}},
        {"absent", {1, 2, 3}, 4, 0, {1, 2, 3}},
        {"empty list", {}, 1, 0, {}},
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        List *list = listOf(c.start);
        EXPECT_EQ(listRemove(list, item(c.removed)), c.expectedResult);
        expectChain(list, itemsOf(c.expected));
        // The rows that end with an empty list have no tail node to read.
        if (list->tail != NULL) {
            EXPECT_EQ(nodeNext(list->tail), nullptr);
        }
        listDestroy(list);
    }
}

TEST(ListRemove, NullItemAndCursorSafety) {
    List *list = listCreate();
    listInsert(list, item(1));
    listInsert(list, NULL);
    listInsert(list, item(2));
    // NULL is searched for like any other item, and its node is taken out from between items 1 and
    // 2.
    EXPECT_EQ(listRemove(list, NULL), 1);
    expectChain(list, itemsOf({1, 2}));

    // Removing another node leaves the cursor; removing the cursor's node nulls it.
    listFirst(list);
    EXPECT_EQ(listRemove(list, item(2)), 1);
    EXPECT_EQ(list->cursor, list->head);
    EXPECT_EQ(listRemove(list, item(1)), 1);
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(listNext(list), nullptr);
    expectChain(list, {});

    // The removed item stays the caller's: not released (the allocator would have
    // written its own links over the item, and the free below would be a second one).
    struct Owned {
        long first, second;
    };
    Owned *owned = (Owned *)malloc(sizeof(Owned));
    ASSERT_NE(owned, nullptr);
    *owned = {0x1234567, 0x7654321};
    listInsert(list, owned);
    EXPECT_EQ(listRemove(list, owned), 1);
    EXPECT_EQ(owned->first, 0x1234567) << "the removed item was released";
    EXPECT_EQ(owned->second, 0x7654321) << "the removed item was released";
    // The test still owns the block, and frees it only after both fields have been read.
    free(owned);
    listDestroy(list);
}

} // namespace
