// Fuzz target: arbitrary sequences of list operations, checked after every step
// against a plain model (contents, order, count, tail, cursor, callback call counts).
#include "list.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Refilled with i / 2 on each run, so slots 6 and 7 both hold 3 at different addresses; the model
// compares addresses and so notices two equal items changing places.
int values[16];
int calls = 0;

// A null item ranks as -1, below the stored values 0 to 7.
int compareValues(const void *a, const void *b) {
    calls++;
    const int x = a ? *(const int *)a : -1, y = b ? *(const int *)b : -1;
    return x - y;
}
// A match is reported as -3, so the search by key must accept a nonzero result other than 1.
int matchKey(const void *key, const void *item) {
    calls++;
    return item != NULL && *(const int *)item == *(const int *)key ? -3 : 0;
}
int wanted = 0;
int matchWanted(const void *item) {
    calls++;
    return item != NULL && *(const int *)item == wanted;
}

void check(bool ok) {
    if (!ok) abort();
}

struct Model {
    std::vector<void *> items;
    long cursor = -1; // index of the cursor's node, -1 for null
};

void checkList(const List *list, const Model &m) {
    check(listCount(list) == (int)m.items.size() && listLength(list) == listCount(list));
    check(listIsEmpty(list) == (m.items.empty() ? 1 : 0));
    const ListNode *node = list->head, *last = NULL, *cursorNode = NULL;
    for (size_t i = 0; i < m.items.size(); i++) {
        check(node != NULL && node->data == m.items[i]);
        if ((long)i == m.cursor) cursorNode = node;
        last = node;
        node = node->next;
    }
    // A node left over here means that the list is longer than the model; for an empty model, last
    // is still NULL and so must the tail be.
    check(node == NULL && list->tail == last);
    check(list->cursor == cursorNode);
}

void *itemAt(const Model &m, long i) { return i < 0 ? NULL : m.items[(size_t)i]; }

void releaseWithData(uint8_t n, bool destroy) {
    List *list = listCreate();
    // Up to 7 items, with NULL at indexes 2 and 5; the others are separate heap blocks, since the
    // list is to free them.
    for (int i = 0; i < n % 8; i++) listInsert(list, i % 3 == 2 ? NULL : malloc(1 + i));
    if (destroy) {
        listDestroyWithData(list);
    } else {
        listClearWithData(list);
        check(listCount(list) == 0 && list->head == NULL && list->tail == NULL);
        listDestroy(list);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int i = 0; i < 16; i++) values[i] = i / 2; // equal pairs test stability
    List *list = listCreate();
    Model m;
    for (size_t i = 0; i + 1 < size; i += 2) {
        // Operations 10 and 11 both reach the default case, and an odd last byte is ignored.
        const uint8_t op = data[i] % 12, arg = data[i + 1];
        void *item = arg % 17 == 16 ? NULL : &values[arg % 17];
        calls = 0;
        switch (op) {
        case 0:
            listInsertLast(list, item);
            m.items.push_back(item);
            break;
        case 1:
            listInsertFirst(list, item);
            m.items.insert(m.items.begin(), item);
            if (m.cursor >= 0) m.cursor++;
            break;
        case 2: {
            size_t at = 0;
            while (at < m.items.size() && compareValues(item, m.items[at]) >= 0) at++;
            // The scan stops at the first greater item, which costs a call too: 0 put into 0, 1, 1
            // gives at = 1 and 2 calls. With no greater item, each is compared once, hence the
            // minimum.
            const int expectedCalls = m.items.empty() ? 0 : (int)std::min(at + 1, m.items.size());
            // The model's own search above has counted calls too.
            calls = 0;
            listInsertSorted(list, item, compareValues);
            check(calls == expectedCalls);
            m.items.insert(m.items.begin() + (long)at, item);
            // The cursor stays on its node, whose index grows when the new item lands at or before
            // it.
            if (m.cursor >= (long)at) m.cursor++;
            break;
        }
        case 3:
            check(listFirst(list) == (m.items.empty() ? NULL : m.items[0]));
            m.cursor = m.items.empty() ? -1 : 0;
            break;
        case 4:
            if (m.cursor >= 0) m.cursor = m.cursor + 1 < (long)m.items.size() ? m.cursor + 1 : -1;
            check(listNext(list) == itemAt(m, m.cursor));
            break;
        case 5: {
            long at = -1;
            for (size_t k = 0; k < m.items.size() && at < 0; k++)
                if (m.items[k] == item) at = (long)k;
            check(listRemove(list, item) == (at >= 0 ? 1 : 0));
            if (at >= 0) {
                m.items.erase(m.items.begin() + at);
                // Removing the node under the cursor leaves the cursor null, not on a neighbour.
                if (m.cursor == at) m.cursor = -1;
                else if (m.cursor > at) m.cursor--;
            }
            break;
        }
        case 6:
        case 7: {
            // 8 is in no slot, so a search that fails is covered even on a full list.
            wanted = arg % 9;
            long at = -1;
            for (size_t k = 0; k < m.items.size() && at < 0; k++)
                if (m.items[k] != NULL && *(int *)m.items[k] == wanted) at = (long)k;
            void *found = op == 6 ? listFind(list, matchWanted) : listFindByKey(list, &wanted, matchKey);
            check(found == itemAt(m, at));
            check(calls == (at >= 0 ? at + 1 : (long)m.items.size()));
            break;
        }
        case 8:
            listClear(list);
            m.items.clear();
            m.cursor = -1;
            break;
        case 9:
            // Bit 3 picks the way of release and the low three bits the count: 13 destroys a list
            // of 5.
            releaseWithData(arg, arg & 8);
            break;
        default:
            listInsert(list, NULL);
            m.items.push_back(NULL);
            break;
        }
        checkList(list, m);
    }
    listDestroy(list);
    return 0;
}
