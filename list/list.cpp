// Generic singly linked list: nodes, life cycle, insertion, iteration, search, removal.
#include "list.h"

#include <cstdio>
#include <cstdlib>

// A list that cannot get memory cannot keep its invariants: stop instead of going on
// with a null pointer.
static void *listAlloc(size_t size, const char *what) {
    void *block = malloc(size);
    if (block == NULL) {
        fprintf(stderr, "blotterwhimsey: out of memory allocating a list %s\n", what);
        exit(EXIT_FAILURE);
    }
    return block;
}

ListNode *nodeCreate(void *data, ListNode *next) {
    ListNode *node = (ListNode *)listAlloc(sizeof(ListNode), "node");
    node->data = data;
    node->next = next;
    return node;
}

void nodeDestroy(ListNode *node) { free(node); }

void *nodeData(const ListNode *node) { return node->data; }

void nodeSetData(ListNode *node, void *data) { node->data = data; }

ListNode *nodeNext(const ListNode *node) { return node->next; }

void nodeSetNext(ListNode *node, ListNode *next) { node->next = next; }

List *listCreate(void) {
    List *list = (List *)listAlloc(sizeof(List), "header");
    list->head = NULL;
    list->tail = NULL;
    list->cursor = NULL;
    list->count = 0;
    return list;
}

// Walks the chain by its links (never by count), releasing each node and, when
// asked, its item first.
static void releaseChain(ListNode *node, int withData) {
    while (node != NULL) {
        ListNode *next = nodeNext(node);
        if (withData) free(nodeData(node));
        nodeDestroy(node);
        node = next;
    }
}

static void resetToEmpty(List *list) {
    list->head = NULL;
    list->tail = NULL;
    list->cursor = NULL;
    list->count = 0;
}

void listDestroy(List *list) {
    releaseChain(list->head, 0);
    free(list);
}

void listDestroyWithData(List *list) {
    releaseChain(list->head, 1);
    free(list);
}

void listClear(List *list) {
    releaseChain(list->head, 0);
    resetToEmpty(list);
}

void listClearWithData(List *list) {
    releaseChain(list->head, 1);
    resetToEmpty(list);
}

int listCount(const List *list) { return list->count; }

int listLength(const List *list) { return list->count; }

int listIsEmpty(const List *list) { return list->count == 0 ? 1 : 0; }

// Makes `node` the only node of an empty list.
static void startChain(List *list, ListNode *node) {
    list->head = node;
    list->tail = node;
    list->count = 1;
}

void listInsertLast(List *list, void *item) {
    ListNode *node = nodeCreate(item, NULL);
    if (list->count == 0) {
        startChain(list, node);
        return;
    }
    nodeSetNext(list->tail, node);
    list->tail = node;
    list->count++;
}

void listInsert(List *list, void *item) { listInsertLast(list, item); }

void listInsertFirst(List *list, void *item) {
    ListNode *node = nodeCreate(item, NULL);
    if (list->count == 0) {
        startChain(list, node);
        return;
    }
    nodeSetNext(node, list->head);
    list->head = node;
    list->count++;
}

void listInsertSorted(List *list, void *item, CompareFn compare) {
    if (list->count == 0) {
        listInsertLast(list, item);
        return;
    }
    ListNode *node = nodeCreate(item, NULL);
    ListNode *before = NULL; // the node after which the new one goes; null: at head
    ListNode *at = list->head;
    while (at != NULL && compare(item, nodeData(at)) >= 0) {
        before = at;
        at = nodeNext(at);
    }
    nodeSetNext(node, at);
    if (before == NULL)
        list->head = node;
    else
        nodeSetNext(before, node);
    if (at == NULL) list->tail = node;
    list->count++;
}

void *listFirst(List *list) {
    list->cursor = list->head;
    return list->cursor != NULL ? nodeData(list->cursor) : NULL;
}

void *listNext(List *list) {
    if (list->cursor == NULL) return NULL;
    list->cursor = nodeNext(list->cursor);
    return list->cursor != NULL ? nodeData(list->cursor) : NULL;
}

void *listFindByKey(const List *list, const void *key, KeyMatchFn matches) {
    if (list->count == 0) return NULL;
    for (ListNode *node = list->head; node != NULL; node = nodeNext(node))
        if (matches(key, nodeData(node)) != 0) return nodeData(node);
    return NULL;
}

void *listFind(const List *list, MatchFn matches) {
    if (list->count == 0) return NULL;
    for (ListNode *node = list->head; node != NULL; node = nodeNext(node))
        if (matches(nodeData(node)) != 0) return nodeData(node);
    return NULL;
}

int listRemove(List *list, const void *item) {
    if (list->count == 0) return 0;
    ListNode *before = NULL; // predecessor of the node to remove; null: it is head
    ListNode *victim = list->head;
    while (victim != NULL && nodeData(victim) != item) {
        before = victim;
        victim = nodeNext(victim);
    }
    if (victim == NULL) return 0;

    if (before == NULL)
        list->head = nodeNext(victim);
    else
        nodeSetNext(before, nodeNext(victim));
    if (victim == list->tail) list->tail = before;
    // A cursor left on the released node would make the next listNext read freed memory.
    if (list->cursor == victim) list->cursor = NULL;
    nodeDestroy(victim);
    list->count--;
    return 1;
}
