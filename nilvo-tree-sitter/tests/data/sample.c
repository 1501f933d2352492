/* A counter and its helpers. */
#include <stdio.h>

struct counter {
    int count;
};

static int bump(struct counter *c) {
    return ++c->count;
}

int add(int a, int b) { return a + b; }

int main(void) {
    struct counter c = {0};
    /* bump returns the count after raising it, so this adds 1 and 2 and prints 3. */
    printf("%d\n", add(bump(&c), 2));
    return 0;
}

int broken(void) { return 1 @ 2; }
