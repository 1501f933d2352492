/*
 * Doubles a number through a function pointer stored in a list node and prints the result beside a
 * heap-copied name, which main frees.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_NODES 16

struct node;

/* A node of a singly linked list. */
// The list owns its nodes.
struct node {
    int value;
    struct node *next;
    int (*handler)(int);
};

typedef struct point {
    int x;
    int y;
} point_t;

static char *dup(const char *s) {
    // One more byte for the terminator, which strlen leaves out.
    size_t n = strlen(s) + 1;
    char *copy = malloc(n);
    if (copy != NULL) memcpy(copy, s, n);
    return copy;
}

static int twice(int v) { return v * 2; }

int main(void) {
    struct node head = {1, NULL, twice};
    point_t origin = {0, 0};
    char *name = dup("list");
    // Sixteen doublings take the value from 1 to 65536.
    for (int i = 0; i < MAX_NODES; i++) {
        head.value = head.handler(head.value);
    }
    printf("%s %d %d\n", name, head.value, origin.x);
    free(name);
    return 0;
}
