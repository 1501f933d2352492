import { strict as assert } from 'node:assert';

/** A shape with an area. */
class Shape {
  /** The area; zero for an abstract shape. */
  area() {
    return 0;
  }
}

const Point = class {
  constructor(x, y) {
    this.x = x;
    this.y = y;
  }
};

const add = (a, b) => a + b;

// Not documentation: only "/**" comments are.
function total(list) {
  return list.map(function (v) { return v; }).reduce(add, 0);
}

assert.equal(total([1, 2]), 3);
const seen = new Map();
for (const k in seen) { assert.ok(k); }
for (const v of [new Point(1, 2)]) { seen.set(v, new Shape().area()); }
